/*
 * Turns log lines and message boxes into console text. Both arrive in GBK and are converted to
 * UTF-8; logs go to log_stream, boxes to standard error, and the answer to a box comes from
 * answer_for instead of a person.
 */
#include "app/console_ports.h"

#include <string>

#include "util/console_lines.h"
#include "util/gbk.h"

const char* answer_name(answer given) {
    switch (given) {
        case answer::yes:
            return "yes";
        case answer::no:
            return "no";
        case answer::cancel:
            return "cancel";
        case answer::ok:
            break;
    }
    return "ok";
}

void console_ports::log(const std::string& text) {
    print_stamped_line(log_stream, utf8_from_gbk(text.c_str()));
    // Flushed after each line because a stream redirected to a file is block-buffered, and lines
    // still in the buffer would be lost if the program died.
    fflush(log_stream);
}

answer console_ports::ask(const prompt& question) {
    const answer given = answer_for(question);
    const std::string shown = terminal_text(utf8_from_gbk(question.text.c_str()));
    if (print_answers && question.buttons != box_buttons::ok) {
        fprintf(stderr, "%s: %s\n-> %s\n", utf8_from_gbk(question.title.c_str()).c_str(),
                shown.c_str(), answer_name(given));
    } else {
        fprintf(stderr, "%s: %s\n", utf8_from_gbk(question.title.c_str()).c_str(), shown.c_str());
    }
    return given;
}
