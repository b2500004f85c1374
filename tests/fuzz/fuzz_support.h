#pragma once
// What every fuzz target shares: the app's debug lines are built as in a debug build, then dropped
// instead of written, so the log code runs on every input without flooding the terminal.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarnwell::fuzz {

inline void dropLogLines(QtMsgType, const QMessageLogContext&, const QString&)
{}

inline std::string_view textOf(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace tarnwell::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(tarnwell::fuzz::dropLogLines);
    return 0;
}
