// The fixed texts of the item loading worker and the Add Items dialog, converted to GBK once.
#pragma once

#include <string>

struct loader_texts {
    std::string notice_title;      // "提示"
    std::string error_title;       // "错误"
    std::string generic_question;  // retry / skip / cancel
    std::string service_question;  // follows the service's own message
    std::string progress;          // "添加宝贝: "
    std::string loading;           // "加载宝贝 "
    std::string already_listed;    // "宝贝已在列表中"
    std::string error_prefix;      // "错误:"
    std::string unparseable;       // "错误: 无法解析宝贝的JSON数据"
    std::string malformed;         // "错误:宝贝的JSON数据存在问题"
    std::string not_found;         // "没有找到宝贝"
    std::string deleted;           // "已被删除"
    std::string please_wait;       // "请等待 "
    std::string save_failed;       // "宝贝数据保存到数据库失败"
    std::string done;              // "宝贝已加载完成!"
    std::string stopped;           // "宝贝加载已中止!"
    std::string failed_heading;    // "加载失败的宝贝地址:\r\n"
    std::string thread_failed;     // "启动工作线程失败"
    std::string enter_addresses;   // "请输入宝贝地址"
    std::string enter_valid;       // "请输入正确的宝贝地址"
    std::string too_many;          // "一次最多可以添加1000个宝贝。"
};

// The texts, built on first use (thread-safe).
const loader_texts& texts();
