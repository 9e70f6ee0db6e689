// The simulator's script reader: every step form people write, and the mistakes they make,
// each reported with its line.
#include "tools/sim/Script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sim::StepKind;
using sim::Target;

// Parses a script that must be valid and returns its steps. The check is EXPECT because gtest's
// ASSERT macros need a void function, so after a failure the caller still gets a script back and
// has to assert the step count before indexing into it.
sim::Script parseOk(const std::string& text) {
    sim::Script script;
    std::string error;
    EXPECT_TRUE(sim::parseScript(text, "t.sim", &script, &error)) << error;
    return script;
}

// The counterpart of parseOk: the text must be refused, and the returned message is what the
// caller searches. The script text is printed if the parser accepts it.
std::string parseError(const std::string& text) {
    sim::Script script;
    std::string error;
    EXPECT_FALSE(sim::parseScript(text, "t.sim", &script, &error)) << text;
    return error;
}

// One long script feeds all the checks, and the indices below are positions among its steps. A
// step inserted in the middle shifts every later index, so new forms are cheapest to add at the
// end.
TEST(SimScriptTest, ReadsEveryStepForm) {
    const sim::Script script = parseOk(R"(# a comment line
host screen 2960x1440
property "custom_locale" "ko"   # a trailing comment
property volume 0.5
launch

tap 683,384
tap stag:"#button#"[1]+10,-20 finger=2
press screen:100,50
move tag:7
release tag:7
drag stag:scroll to stag:scroll+0,300 seconds=0.25 hold=0
fling 100,100 to 100,600
trace 10,10 20,20 30,10 seconds=0.1
back
wait 1.5
background 61
answer box 1
answer permission deny
message exit
message check_permission SUCCESS_ALL
network none
screenshot popup-open
expect scene FrameworkSampleScene
expect call MoxGameWebLog.sendLog "movie_*" a=b
expect no call HostClientProxy.onMessageFromClient noti_exit
expect property isShowLetterBox true
expect event movie_play_info table=3 name="song one"
expect text "Saved*"
expect pixel 10,10 203040 tolerance=3
expect ended
await pixel stag:sliderEmpty 3c6e2b tolerance=9 within=4
await node stag:indiDownload hidden
)");
    // Fatal on purpose, since the lines below index up to s[30]. The comment line and the blank
    // line produce no step.
    ASSERT_EQ(script.steps.size(), 31u);
    const auto& s = script.steps;
    EXPECT_EQ(s[0].kind, StepKind::HostFlag);
    // A host step is stored as a command-line flag: the word after "host" gains two dashes and the
    // rest becomes its arguments.
    EXPECT_EQ(s[0].name, "--screen");
    EXPECT_EQ(s[0].args, std::vector<std::string>{"2960x1440"});
    EXPECT_EQ(s[1].line, 3);
    EXPECT_EQ(s[1].value.type, sim::Value::Type::Text);
    EXPECT_EQ(s[1].value.text, "ko");
    // An unquoted 0.5 is typed as a number, while the quoted "ko" above is text. The unquoted true
    // in s[24] becomes a Bool in the same way.
    EXPECT_EQ(s[2].value.type, sim::Value::Type::Double);

    // The target stag:"#button#"[1]+10,-20 packs four things into one word: the quoted tag, the
    // index, and an x and y offset. The quotes also keep the # from starting a comment.
    const Target& tagged = s[5].targets[0];
    EXPECT_EQ(tagged.kind, Target::Kind::StringTag);
    EXPECT_EQ(tagged.stringTag, "#button#");
    EXPECT_EQ(tagged.index, 1);
    EXPECT_FLOAT_EQ(tagged.dx, 10.f);
    EXPECT_FLOAT_EQ(tagged.dy, -20.f);
    EXPECT_EQ(s[5].finger, 2);
    EXPECT_EQ(s[6].targets[0].kind, Target::Kind::Screen);
    EXPECT_EQ(s[7].targets[0].tag, 7);

    EXPECT_EQ(s[9].kind, StepKind::Drag);
    EXPECT_DOUBLE_EQ(s[9].seconds, 0.25);
    // A hold of zero has to be written out in the script and must survive as 0.
    EXPECT_DOUBLE_EQ(s[9].hold, 0.0);
    EXPECT_FLOAT_EQ(s[9].targets[1].dy, 300.f);
    EXPECT_EQ(s[10].kind, StepKind::Fling);
    EXPECT_EQ(s[11].targets.size(), 3u);
    // For background the seconds field carries the time away; drag uses the same field for its
    // duration and await for its limit.
    EXPECT_DOUBLE_EQ(s[14].seconds, 61.0);
    EXPECT_EQ(s[15].button, 1);
    EXPECT_FALSE(s[16].granted);
    EXPECT_EQ(s[18].data, "SUCCESS_ALL");
    // The network choice is kept as a number, and "none" is 1.
    EXPECT_EQ(s[19].network, 1);
    EXPECT_EQ(s[22].name, "MoxGameWebLog");
    EXPECT_EQ(s[22].method, "sendLog");
    // The quotes around movie_* are gone, and a=b stays one plain argument because a call takes no
    // named ones.
    EXPECT_EQ(s[22].args, (std::vector<std::string>{"movie_*", "a=b"}));
    EXPECT_EQ(s[23].kind, StepKind::ExpectNoCall);
    EXPECT_EQ(s[24].value.type, sim::Value::Type::Bool);
    // The script writes table before name, yet the pairs are expected with name first. The
    // comparison depends on order, so the parser has to keep giving this one.
    const std::vector<std::pair<std::string, std::string>> params = {{"name", "song one"},
                                                                     {"table", "3"}};
    EXPECT_EQ(s[25].params, params);
    // The colour 203040 is read as two hex digits per channel, giving 0x20, 0x30 and 0x40. Alpha
    // is not written in the script and comes out as 0xff.
    EXPECT_EQ(s[27].rgba[0], 0x20);
    EXPECT_EQ(s[27].rgba[2], 0x40);
    EXPECT_EQ(s[27].rgba[3], 0xff);
    EXPECT_EQ(s[27].tolerance, 3);
    EXPECT_EQ(s[28].kind, StepKind::ExpectEnded);
    EXPECT_TRUE(s[28].isExpectation());
    // await shares its kind with the matching expect step; only the awaited flag tells them apart,
    // as s[27] and s[29] show.
    EXPECT_EQ(s[29].kind, StepKind::ExpectPixel);
    EXPECT_TRUE(s[29].awaited);
    EXPECT_FALSE(s[27].awaited);
    EXPECT_EQ(s[29].targets[0].stringTag, "sliderEmpty");
    EXPECT_EQ(s[29].rgba[1], 0x6e);
    EXPECT_EQ(s[29].tolerance, 9);
    EXPECT_DOUBLE_EQ(s[29].seconds, 4.0);
    EXPECT_EQ(s[30].kind, StepKind::ExpectNode);
    EXPECT_TRUE(s[30].awaited);
    // No within= was given for this step, so this is the default limit of 10 seconds.
    EXPECT_DOUBLE_EQ(s[30].seconds, 10.0);
}

// "key=value" is a named argument only for the steps that take them; elsewhere it is a word of
// its own, as in a host setting or a call argument.
TEST(SimScriptTest, EqualsSignsAreNamedArgumentsOnlyWhereAStepTakesThem) {
    // The same word shape goes to three places: args for host and call, data for message, and
    // params for event alone.
    const sim::Script script = parseOk(
        "host setting publishstore=orbeo\nmessage msg a=b\nexpect call A.b x=1\n"
        "expect event e k=v\n");
    ASSERT_EQ(script.steps.size(), 4u);
    EXPECT_EQ(script.steps[0].args, std::vector<std::string>{"publishstore=orbeo"});
    EXPECT_EQ(script.steps[1].data, "a=b");
    EXPECT_EQ(script.steps[2].args, std::vector<std::string>{"x=1"});
    EXPECT_EQ(script.steps[3].params.size(), 1u);
}

// The first two rows pin the file and line prefix, and the rest only a fragment of the message.
// The numeric rows cover values a plain conversion might let through: 1e999 overflows a double,
// 0x10 is hex to strtod, and 99999999999 does not fit 32 bits.
TEST(SimScriptTest, MistakesNameTheirLineAndWhatWasExpected) {
    const struct {
        const char* text;
        const char* fragment;
    } cases[] = {
        {"tap\n", "t.sim:1: usage: tap POINT"},
        {"wait 1\nwiat 2\n", "t.sim:2: unknown step \"wiat\""},
        {"tap 12\n", "is not a point"},
        {"tap stag:\n", "no tag given"},
        {"tap tag:99999999999\n", "tag:N takes an integer"},
        {"tap stag:a[x]\n", "the index must be [N]"},
        {"drag 1,1 2,2 3,3\n", "expected \"to\""},
        {"wait -1\n", "wait takes seconds"},
        {"wait 1e999\n", "wait takes seconds"},
        {"wait 0x10\n", "wait takes seconds"},
        {"tap 1,1 seconds=2\n", "\"seconds=\" means nothing here"},
        {"tap 1,1 finger=12\n", "finger takes 0 to 9"},
        {"message \"unclosed\n", "a quote is not closed"},
        {"answer box 99\n", "the button index"},
        {"answer permission maybe\n", "answer grant or deny"},
        {"answer permission microphone deny\n", "camera, storage or check_permission"},
        {"expect shared\n", "expect shared TARGET"},
        {"network 5g\n", "network takes none, wifi or mobile"},
        {"screenshot ../escape\n", "a plain file name"},
        {"expect call sendLog\n", "Class.method"},
        {"expect no sendLog\n", "expect no call"},
        {"expect pixel 1,1 red\n", "RRGGBB"},
        {"expect pixel 1,1 12345g\n", "RRGGBB"},
        {"expect smile\n", "unknown expectation"},
        {"await scene MainScene\n", "usage: await pixel|node"},
        {"expect node stag:a shown within=2\n", "usage: expect node"},
        {"await pixel 1,1 203040 within=-1\n", "within takes seconds"},
        {"expect node 10,10 shown\n", "not a point"},
        {"expect node stag:a there\n", "shown, hidden or absent"},
    };
    for (const auto& c : cases) {
        const std::string error = parseError(c.text);
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.text << " gave: " << error;
    }
}

// The permission kind is optional: here "storage" lands in name, while the long script above
// leaves it out. A share target may be a word or a number, and without a text pattern data becomes
// "*", which matches any text.
TEST(SimScriptTest, ReadsPermissionKindsAndShares) {
    const sim::Script script = parseOk(
        "answer permission storage deny\nexpect shared instagram \"Time*\"\nexpect shared 6\n");
    ASSERT_EQ(script.steps.size(), 3u);
    EXPECT_EQ(script.steps[0].kind, StepKind::AnswerPermission);
    EXPECT_EQ(script.steps[0].name, "storage");
    EXPECT_FALSE(script.steps[0].granted);
    EXPECT_EQ(script.steps[1].kind, StepKind::ExpectShared);
    EXPECT_EQ(script.steps[1].name, "instagram");
    EXPECT_EQ(script.steps[1].data, "Time*");
    EXPECT_EQ(script.steps[2].data, "*");
}

// The whole string must be the number, so trailing letters, a leading space and empty text are
// refused. 9223372036854775808 is one more than INT64_MAX and must not be clamped into range. NaN
// needs its own care because every ordered comparison with it is false.
TEST(SimScriptTest, NumbersAreCheckedWhole) {
    int64_t i = 0;
    double d = 0.0;
    EXPECT_TRUE(sim::parseInt("-42", -100, 100, &i));
    EXPECT_EQ(i, -42);
    EXPECT_FALSE(sim::parseInt("101", -100, 100, &i));
    EXPECT_FALSE(sim::parseInt("9223372036854775808", INT64_MIN, INT64_MAX, &i));
    EXPECT_FALSE(sim::parseInt("4x", 0, 100, &i));
    EXPECT_FALSE(sim::parseInt(" 4", 0, 100, &i));
    EXPECT_FALSE(sim::parseInt("", 0, 100, &i));
    EXPECT_TRUE(sim::parseDouble("2.5e1", 0.0, 100.0, &d));
    EXPECT_DOUBLE_EQ(d, 25.0);
    EXPECT_FALSE(sim::parseDouble("nan", 0.0, 100.0, &d));
    EXPECT_FALSE(sim::parseDouble("inf", 0.0, 1e308, &d));
    EXPECT_FALSE(sim::parseDouble("1.5.", 0.0, 100.0, &d));
}

// A pattern must cover the whole text, so "movie" does not match a longer name. "*" may match
// nothing, while "?" needs exactly one character: in "a?c*z" against "abcxyz" they take "b" and
// "xy".
TEST(SimScriptTest, GlobPatterns) {
    EXPECT_TRUE(sim::globMatch("movie_*", "movie_play_info"));
    EXPECT_TRUE(sim::globMatch("*", ""));
    EXPECT_TRUE(sim::globMatch("a?c*z", "abcxyz"));
    EXPECT_FALSE(sim::globMatch("a?c", "ac"));
    EXPECT_FALSE(sim::globMatch("movie", "movie_play_info"));
    EXPECT_TRUE(sim::globMatch("*info", "movie_play_info"));
}

}  // namespace
