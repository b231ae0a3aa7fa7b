// The host's command line: options of our own, then the program's.
#include <gtest/gtest.h>

#include "frontends/common/host_options.h"

namespace qx2 {
namespace {

// Runs parseHostOptions on made-up command lines and checks the options, the kind of request and
// the error text that come back. Each test goes through parse, which starts from fresh options, so
// no case sees what an earlier one set. Valid lines are checked field by field, faulty ones by a
// fragment of their message.
struct Parsed {
    std::optional<std::string> error;
    HostOptions options;
    HostRequest request = HostRequest::run;
};

// "qx2" goes in front as argv[0], the program's name, so tests list just the arguments proper.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "qx2");
    Parsed p;
    p.error = parseHostOptions(static_cast<int>(args.size()), args.data(), p.options, p.request);
    return p;
}

TEST(HostOptions, OptionsThenTheProgramsCommandLine) {
    const Parsed p = parse({"--headless", "--adapter=ega", "--no-mouse", "--desqview", "--script=s.txt",
                            "--printer=|lp -o raw", "--cpu-pace=250", "--heap-limit=64K", "/NOVGA", "--x"});
    ASSERT_FALSE(p.error) << *p.error;
    EXPECT_EQ(p.options.frontEnd, FrontEnd::headless);
    EXPECT_EQ(p.options.personality.adapter, Adapter::ega);
    EXPECT_FALSE(p.options.personality.mouseDriver);
    EXPECT_TRUE(p.options.personality.desqview);
    EXPECT_EQ(p.options.script, "s.txt");
    EXPECT_EQ(p.options.printer, "|lp -o raw");
    EXPECT_EQ(p.options.personality.busyIterationNs, 250u);
    EXPECT_EQ(p.options.personality.heapLimit, 65536u);
    // The first argument that is not a host option starts the program's own.
    EXPECT_EQ(p.options.programArgs, (std::vector<std::string>{"/NOVGA", "--x"}));

    // The "--" ends the host's options and is itself dropped. Without it, "--help" would be the
    // host's own request, as the last of these checks shows.
    const Parsed dashed = parse({"--window", "--", "--help"});
    ASSERT_FALSE(dashed.error);
    EXPECT_EQ(dashed.request, HostRequest::run);
    EXPECT_EQ(dashed.options.programArgs, (std::vector<std::string>{"--help"}));
    EXPECT_EQ(parse({"--help"}).request, HostRequest::help);

    // The largest sizes that fit are taken as they are.
    EXPECT_EQ(parse({"--heap-limit=4095M"}).options.personality.heapLimit, 4095u << 20);
    // 4294967295 is 2^32 - 1, the last value that fits 32 bits. One more is refused in the table
    // of mistakes below.
    EXPECT_EQ(parse({"--heap-limit=4294967295"}).options.personality.heapLimit, 4294967295u);
}

TEST(HostOptions, MistakesAreClearErrors) {
    struct Case {
        const char* argument;
        const char* message;
    };
    // 4096M, 4194304K and 4294967296 all come to 2^32, one past the largest size, so the limit is
    // checked after the suffix is applied.
    const Case cases[] = {
        {"--adapter=hercules", "unknown adapter 'hercules'"},
        {"--adapter", "--adapter needs a value"},
        {"--headless=yes", "--headless takes no value"},
        {"--cpu-pace=0", "--cpu-pace needs a number"},
        {"--cpu-pace=fast", "--cpu-pace needs a number"},
        {"--heap-limit=lots", "--heap-limit needs a size"},
        {"--heap-limit=4096M", "--heap-limit needs a size"},
        {"--heap-limit=4194304K", "--heap-limit needs a size"},
        {"--heap-limit=4294967296", "--heap-limit needs a size"},
        {"--printer=|", "needs a command"},
        {"--escape-timeout=9999", "--escape-timeout needs milliseconds"},
        {"--frobnicate", "unknown option '--frobnicate'"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse({c.argument});
        ASSERT_TRUE(p.error) << c.argument;
        EXPECT_NE(p.error->find(c.message), std::string::npos) << c.argument << ": " << *p.error;
    }
}

}  // namespace
}  // namespace qx2
