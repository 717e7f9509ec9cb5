// The question that stops an export, asked by the Stop button, by closing the main window and by
// the export itself when its image host seems gone. The answers mean the same each time: Yes
// stops and writes the finished items, No stops without a package, Cancel goes on.
#pragma once

inline constexpr char STOP_QUESTION_TITLE[] = "确认";  // UTF-8
inline constexpr char STOP_QUESTION_TEXT[] =
    "当前的宝贝下载任务即将停止...\n\n\n如需将已下载的宝贝生成数据包，请点击 [是] "
    "按钮。\n\n不想生成数据包，请点击 [否] 按钮。\n\n不想停止下载任务，请点击 [取消] 按钮。";

#include <string>

#include "common/ports.h"
#include "util/gbk.h"

// The question, its text after `reason` (GBK, with a paragraph break after it) when it has one.
inline prompt stop_question(const std::string& reason = "") {
    prompt question;
    question.title = gbk_from_utf8(STOP_QUESTION_TITLE);
    question.icon = box_icon::question;
    question.buttons = box_buttons::yes_no_cancel;
    question.text = (reason.empty() ? "" : reason + "\n\n") + gbk_from_utf8(STOP_QUESTION_TEXT);
    return question;
}
