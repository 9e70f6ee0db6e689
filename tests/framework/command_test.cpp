// The command language: extractWrap, the grammar of command texts and what is rejected.
#include "Classes/framework/PlioCommand.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/nodes/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Checks command parsing from the bottom up, mostly with tables of texts. extractWrap cuts out the
// part between two characters, PlioCommand turns one text into a name and arguments, and
// PlioCommandSet splits a longer text at ";" into commands and collects the pieces that do not
// parse. Objects are created inside a PoolScope, so one that must outlive the scope has to be
// retained. SCOPED_TRACE names the failing row's text.
TEST(ExtractWrapTest, FindsTheFirstPairAndTheTextAroundIt) {
    struct Case {
        const char* source;
        char open, close;
        bool found;
        const char* inner;
        const char* before;
        const char* after;
    };
    // The closing character is searched for only after the first opening one, and the first match
    // ends the pair. In "f(a(b)c)" the pair runs from index 1 to index 5, which gives "a(b" inside
    // and "c)" after.
    const Case cases[] = {
        {"", '(', ')', false, "", "", ""},
        {"abc", '(', ')', false, "", "", ""},
        {"a(b", '(', ')', false, "", "", ""},
        {"a(", '(', ')', false, "", "", ""},     // the opening character is the last one
        {"a)b(c", '(', ')', false, "", "", ""},  // a closing character before it does not count
        {"a(b)c", '(', ')', true, "b", "a", "c"},
        {"()", '(', ')', true, "", "", ""},
        {"x(a)(b)", '(', ')', true, "a", "x", "(b)"},
        {"f(a(b)c)", '(', ')', true, "a(b", "f", "c)"},  // no nesting
        {"k[v]", '[', ']', true, "v", "k", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // The marker text tells an output that was left alone from one that was set to empty,
        // since a failed search must not change what the caller had.
        std::string inner = "untouched", before = "untouched", after = "untouched";
        EXPECT_EQ(extractWrap(inner, c.source, c.open, c.close, &before, &after), c.found);
        if (c.found) {
            EXPECT_EQ(inner, c.inner);
            EXPECT_EQ(before, c.before);
            EXPECT_EQ(after, c.after);
        } else {
            EXPECT_EQ(inner, "untouched");
            EXPECT_EQ(before, "untouched");
        }
    }
    std::string inner;
    EXPECT_TRUE(extractWrap(inner, "n(x)", '(', ')'));  // the outs around are optional
    EXPECT_EQ(inner, "x");
}

TEST(PlioCommandTest, OneCommandFromText) {
    engine::PoolScope pool;
    engine::Node* node = engine::Node::create();
    struct Case {
        const char* text;
        bool parses;
        const char* name;
        Args args;
    };
    // Empty pieces are dropped before trimming, so positions can shift: in "a(x,,y)" the y becomes
    // argument 1, not 2. In "a( ,y)" the first piece is a space when the text is split, so it
    // survives, is trimmed to empty and keeps y at index 1.
    const Case cases[] = {
        {"removeself()", true, "removeself", {}},
        {"@onClick(nextBtn, 1)", true, "onClick", {"nextBtn", "1"}},
        {" play ( a , b ) ", true, "play", {"a", "b"}},
        {"a(x,,y)", true, "a", {"x", "y"}},  // empty pieces vanish
        {"a( ,y)", true, "a", {"", "y"}},    // a blank piece stays, trimmed to empty
        {"f(a)trailing", true, "f", {"a"}},  // text after ")" is ignored
        {"@@x(1)", true, "@x", {"1"}},       // only one "@" goes
        {"noparens", false, "", {}},
        {"f)(", false, "", {}},
        {"", false, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PlioCommand* command = PlioCommand::createFromCommandText(c.text, node);
        ASSERT_EQ(command != nullptr, c.parses);
        // Rows that must be rejected end here, as they have no command to look into.
        if (!command) continue;
        EXPECT_EQ(command->getName(), c.name);
        EXPECT_EQ(command->getArgs(), c.args);
        EXPECT_EQ(command->getNode(), node);
    }
}

TEST(PlioCommandTest, NamesCompareIgnoringCaseAndMissingArgumentsAreEmpty) {
    engine::PoolScope pool;
    PlioCommand* command = PlioCommand::create("@RemoveSelf", {"a"});
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->getName(), "RemoveSelf");
    EXPECT_TRUE(command->isName("removeself"));
    // The whole name has to match; a prefix is not enough.
    EXPECT_FALSE(command->isName("remove"));
    EXPECT_EQ(command->getArg(0), "a");
    // An index past the end gives an empty string, so callers can read an optional argument
    // without checking the count first.
    EXPECT_EQ(command->getArg(5), "");
    EXPECT_EQ(command->getNode(), nullptr);
}

TEST(PlioCommandSetTest, CommandTextsAndTheirRejectedPieces) {
    engine::PoolScope pool;
    engine::Node* node = engine::Node::create();
    using Expected = std::vector<std::pair<std::string, Args>>;
    struct Case {
        const char* text;
        Expected commands;  // empty: no set at all
        Args rejected;
    };
    // There are three outcomes. Text that does not start with "@" after leading blanks gives no
    // set and reports nothing. Text that does, but holds no valid command, gives no set and still
    // reports its pieces, as "@x" does with "x". Otherwise the valid commands are kept in order
    // and the bad pieces are listed untrimmed: "@x;y()z;w" keeps y and rejects x and w.
    const Case cases[] = {
        {"@onClick(nextBtn, 1)", {{"onClick", {"nextBtn", "1"}}}, {}},
        {"  @tag(a,b);play(a)  ", {{"tag", {"a", "b"}}, {"play", {"a"}}}, {}},
        {"@playbubble(3);", {{"playbubble", {"3"}}}, {}},
        {"@a();; b", {{"a", {}}}, {" b"}},
        // ";" splits before the parentheses are looked at.
        {"@onClick(@playmovie(3);)", {{"onClick", {"@playmovie(3"}}}, {")"}},
        {"@a();@b()", {{"a", {}}, {"b", {}}}, {}},
        {"@removeSelf()", {{"removeSelf", {}}}, {}},
        {"nextBtn", {}, {}},  // not a command text: nothing reported
        {"x@a()", {}, {}},
        {"", {}, {}},
        {"   ", {}, {}},
        {"@", {}, {}},
        {"@x", {}, {"x"}},
        {"@x;y()z;w", {{"y", {}}}, {"x", "w"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Args rejected;
        PlioCommandSet* set = PlioCommandSet::createFromPlioCommandText(c.text, &rejected, node);
        // Compared before the null check, because a text can report rejected pieces even when no
        // set comes back.
        EXPECT_EQ(rejected, c.rejected);
        if (c.commands.empty()) {
            EXPECT_EQ(set, nullptr);
            continue;
        }
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->size(), c.commands.size());
        for (size_t i = 0; i < set->size(); ++i) {
            EXPECT_EQ(set->at(i)->getName(), c.commands[i].first);
            EXPECT_EQ(set->at(i)->getArgs(), c.commands[i].second);
            EXPECT_EQ(set->at(i)->getNode(), node);
        }
        // Without a list the same text still parses.
        PlioCommandSet* again = PlioCommandSet::createFromPlioCommandText(c.text, nullptr, node);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->size(), set->size());
    }
}

TEST(PlioCommandSetTest, KeepsItsCommandsAlive) {
    PlioCommandSet* set = nullptr;
    PlioCommand* command = nullptr;
    {
        engine::PoolScope pool;
        set = PlioCommandSet::create();
        command = PlioCommand::create("a");
        // Has to happen inside the scope: the pool gives up its reference when the scope ends, and
        // this one carries the set to the release at the end of the test. The command gets no such
        // reference, so only the set can keep it alive.
        set->retain();
        set->add(command);
        set->add(nullptr);  // ignored
    }
    ASSERT_EQ(set->size(), 1u);
    EXPECT_EQ(set->at(0), command);
    EXPECT_EQ(command->referenceCount(), 1u);  // the set's reference alone
    set->release();
}

}  // namespace
