// The property store through MoxGameProperty: typed values that survive a new run, and broken
// or missing files that start empty without losing the broken one.
#include <gtest/gtest.h>

#include <json/json.h>

#include "Classes/bridge/MoxGameProperty.h"
#include "tests/host/HostFixture.h"

namespace host_test {
namespace {

using bridge::HostValue;

// Values are written through MoxGameProperty, a new start() makes a fresh host read the same
// data/properties.json, and the values are read back. Some tests also look at the file itself or
// put a damaged one in place before the start. The singleton stays the same across runs, so what
// survives must have come from the file.
class PropertiesTest : public HostFixture {};

TEST_F(PropertiesTest, EachTypeReadsBackWhatWasWrittenInTheNextRun) {
    start();
    auto* p = MoxGameProperty::sharedInstance();
    p->setBool("sound", true);
    p->setInt("scroll", -42);
    // Too long for a float, and its fraction of one eighth is exact in binary, so a loss of
    // precision on the way would show.
    p->setDouble("last", 1772323200.125);
    p->setString("custom_locale", "ko");
    p->setString("emoji", "\xF0\x9F\x8E\xB5 song");

    start();  // A new run reads the file.
    EXPECT_TRUE(p->getBool("sound", false));
    EXPECT_EQ(p->getInt("scroll", 7), -42);
    EXPECT_DOUBLE_EQ(p->getDouble("last", 0.0), 1772323200.125);
    EXPECT_EQ(p->getString("custom_locale", "en"), "ko");
    EXPECT_EQ(p->getString("emoji", ""), "\xF0\x9F\x8E\xB5 song");
    // Unset keys and keys of another type answer the caller's default.
    EXPECT_EQ(p->getInt("never", 7), 7);
    // The stored type must match: "ko" is not turned into a number, nor -42 into a text below.
    EXPECT_EQ(p->getInt("custom_locale", 7), 7);
    EXPECT_EQ(p->getString("scroll", "dflt"), "dflt");

    Json::Value root;
    std::istringstream in(read("data/properties.json"));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, nullptr));
    // Each property is an object with its type beside its value, which is how a later run can tell
    // the types apart.
    EXPECT_EQ(root["properties"]["scroll"]["type"].asString(), "int");
    EXPECT_EQ(root["properties"]["scroll"]["value"].asInt(), -42);
}

TEST_F(PropertiesTest, InvalidUtf8IsStoredAsTheJniChannelWouldDeliverIt) {
    start();
    // The byte FF cannot occur in UTF-8 and comes back as the three bytes EF BF BD, the
    // replacement character. The literals are split because "\xFFb" would read the b as another
    // hex digit.
    MoxGameProperty::sharedInstance()->setString("name",
                                                 "a\xFF"
                                                 "b");
    start();
    EXPECT_EQ(MoxGameProperty::sharedInstance()->getString("name", ""),
              "a\xEF\xBF\xBD"
              "b");
}

TEST_F(PropertiesTest, ABrokenFileStartsEmptyAndIsKeptAside) {
    // Four kinds of damage: JSON cut short, a root that is no object, properties that are no
    // object, and an empty file.
    const char* broken[] = {"{\"properties\": {\"a\": ", "[1, 2]", "{\"properties\": 3}", ""};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        dir_.write("data/properties.json", text);
        // The capture must exist before start(), since the file is read and the line logged there.
        testing_support::LogCapture log;
        start();
        EXPECT_TRUE(log.contains("broken")) << "no log line";
        EXPECT_EQ(MoxGameProperty::sharedInstance()->getInt("a", 5), 5);
        // The copy holds the same text as the damaged file, and each round replaces the copy of
        // the one before.
        EXPECT_EQ(read("data/properties.json.broken"), text);
        // A broken start must not block saving: the next run finds a good file again.
        MoxGameProperty::sharedInstance()->setInt("a", 1);
        start();
        EXPECT_EQ(MoxGameProperty::sharedInstance()->getInt("a", 5), 1);
        std::remove((dir_.path() + "data/properties.json").c_str());
    }
}

TEST_F(PropertiesTest, AMissingFileStartsEmptyWithALogLine) {
    testing_support::LogCapture log;
    start();
    EXPECT_TRUE(log.contains("no properties file"));
    EXPECT_FALSE(host().property("x").has_value());
    // Set on the host and read through the bridge class: both use one store.
    host().setProperty("x", HostValue::ofInt(3));
    EXPECT_EQ(MoxGameProperty::sharedInstance()->getInt("x", 0), 3);
}

}  // namespace
}  // namespace host_test
