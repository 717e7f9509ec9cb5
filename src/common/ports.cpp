#include "common/ports.h"

#include "util/gbk.h"

prompt notice(const char* utf8_title, box_icon icon, const std::string& gbk_text) {
    prompt p;
    p.title = gbk_from_utf8(utf8_title);
    p.icon = icon;
    p.buttons = box_buttons::ok;
    p.text = gbk_text;
    p.preferred = answer::ok;
    return p;
}

void route_log_lines(log_port* log) {
    set_log_sink(log);
}
