// The headless script parser: any bytes give commands or errors. Every error message stays short
// and printable whatever the line held, every accepted `type` text can be typed to its end, and
// no accepted `record` films faster than its bound.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "frontends/headless/script.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qx2::ScriptCommand;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<qx2::ScriptError> errors;
    const std::vector<ScriptCommand> commands = qx2::parseScript(text, errors);
    for (const qx2::ScriptError& error : errors) {
        if (error.line < 1) qx2::fuzz::fail("an error without its line");
        if (error.message.size() > 300) qx2::fuzz::fail("an error message that long");
        if (!qx2::fuzz::printableUtf8(error.message)) qx2::fuzz::fail("an error message with a control character");
    }
    for (const ScriptCommand& command : commands) {
        if (command.kind == ScriptCommand::Kind::type) {
            std::string_view rest = command.text;
            while (!rest.empty()) {
                if (!qx2::nextTypedKey(rest)) qx2::fuzz::fail("accepted text that cannot be typed");
            }
        }
        if (command.kind == ScriptCommand::Kind::record && command.duration < qx2::kMinRecordInterval) {
            qx2::fuzz::fail("a record interval under its bound");
        }
    }
    const std::string quoted = qx2::quoteForMessage(text);
    if (quoted.size() > 300 || !qx2::fuzz::printableUtf8(quoted)) qx2::fuzz::fail("a quoted excerpt long or not printable");
    (void)qx2::parseDuration(text.substr(0, 32));
    return 0;
}
