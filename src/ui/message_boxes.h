// Modal message boxes with the platform's Chinese button captions, and a hook through which
// tests answer them instead of a user.
#pragma once

#include <QString>
#include <functional>

#include "ui/control_ids.h"

class QWidget;

// What a box shows; the hook receives it.
struct box_request {
    QString title;
    QString text;
    box_icon icon;
    box_buttons buttons;
    bool relabelled;             // No reads "不用再提示", Cancel reads "否(&N)"
    QWidget* owner;              // the window the box stands over, null for none
    int preferred = ANSWER_YES;  // the button Enter presses in a question
};

// Shows a modal box over `owner` (may be null) and returns a box_answer; Enter presses
// `preferred` (a box_answer of its buttons).
int show_message_box(QWidget* owner, const QString& title, box_icon icon, box_buttons buttons,
                     const QString& text, int preferred = ANSWER_YES);
// The same Yes/No/Cancel box with the No button relabelled "不用再提示" and Cancel "否(&N)";
// the answers stay ANSWER_YES, ANSWER_NO and ANSWER_CANCEL.
int show_relabelled_question(QWidget* owner, const QString& title, const QString& text);

// Replaces every box by a call of `hook` (tests); an empty function restores the real boxes.
void set_message_box_hook(std::function<int(const box_request&)> hook);
