// Log lines written while a LogCapture lives (the log goes to standard error).
#pragma once
#include <gtest/gtest.h>

#include <string>

struct LogCapture {
    LogCapture() { testing::internal::CaptureStderr(); }
    std::string text() { return testing::internal::GetCapturedStderr(); }
};

// How many times what occurs in text (a log line logged once, or once per site).
inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}
