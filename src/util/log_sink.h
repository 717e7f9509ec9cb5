// Where the lower layers (the network code) send a log line: the front end's log box, once
// start-up has installed it. Without a sink the line is dropped.
#pragma once

// Receives one GBK log line.
using log_sink = void (*)(const char* gbk_text);

// Installs the sink; null removes it.
void set_log_sink(log_sink sink);
// Passes the line to the sink, if one is installed.
void log_line(const char* gbk_text);
