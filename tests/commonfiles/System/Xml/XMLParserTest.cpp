/*
 * Feeds small inputs to an XML parser and checks the tree it builds, its lookups by name and its
 * behaviour on malformed text. Describe flattens a tree into one string, so a single comparison
 * covers names, attributes, values and nesting. Two of the tests run many inputs through one
 * parser, so they also cover what a call leaves behind for the next.
 */
#include "System/Xml/QVXMLParser.h"

#include <random>

namespace
{

// name[attribute=value]"text"(children)
std::string Describe(const CQVXMLNode& node)
{
    std::string text = node.GetName();
    for (const auto& [name, value] : node.GetAttributes())
        text += "[" + name + "=" + value + "]";
    if (!node.GetValue().empty())
        text += '"' + node.GetValue() + '"';
    for (const auto& child : node.GetChildren())
        text += "(" + Describe(*child) + ")";
    return text;
}

TEST(XMLParser, BuildsTheTreeThatDriversExpect)
{
    struct Case
    {
        std::string_view input;
        bool ok;
        std::string_view tree;
    };
    // The order of the rows matters, because one parser runs through them all: " <a/>" fails and
    // clears the tree, while the empty input fails and leaves it, so its "root(a)" is the tree of
    // the row above.
    const Case cases[] = {
        {"<a/><b />", true, "root(a)(b)"},
        {"<?xml version=\"1.0\"?><a x=\"1/2 ?!=\" y=\"\">t /?\"!=</a>", true,
         "root(xml[version=1.0])(a[x=1/2 ?!=][y=]\"t /?\"!=\")"},
        {"<a>\r\n\t<b>&amp;</wrong>\r\n</a>", true, "root(a\"\t\"(b\"&amp;\"))"},
        {"<a><!--c--><b/></a>", true, "root(a(--c--(b)))"},
        {"<a x='1'>open", true, "root(a[x'1'=]\"open\")"},
        {"<a x=\"1>2\"/>", true, "root(a[x=1]\"2\"/\")"},
        {" <a/>", false, "root"},
        {"<a></a></a><b/>", false, "root(a)"},
        {"<a/?><b/>", false, "root(a)"},
        {"", false, "root(a)"},
    };
    CQVXMLParser parser;
    for (const Case& test : cases)
    {
        EXPECT_EQ(parser.ParseData(test.input), test.ok) << test.input;
        EXPECT_EQ(Describe(parser), test.tree) << test.input;
    }
}

TEST(XMLParser, FindsNamesWhateverTheirPrefix)
{
    CQVXMLParser parser;
    ASSERT_TRUE(parser.ParseData("<s:Body><t:Profile token=\"a\"><t:Name>1</t:Name></t:Profile><Name>2</Name>"
                                 "<t:Profile token=\"b\"/></s:Body>"));
    const CQVXMLNode* body = parser.FindNode("Body");
    ASSERT_TRUE(body);
    std::string tokens;
    // The walk's position is kept by the body node, and the lookup of Name in between must not
    // disturb it. The passes add "a" + "" + "2" and "b" + "" + "2"; the nested "1" is no direct
    // child.
    for (const CQVXMLNode* node = body->FindFirstChild("Profile"); node; node = body->FindNextChild("Profile"))
        tokens += node->GetAttribute("token") + node->GetAttribute("absent") + body->GetChildValue("Name");
    EXPECT_EQ(tokens, "a2b2");
    EXPECT_EQ(parser.GetNodeValue("Name"), "1");
    EXPECT_EQ(parser.FindNodeExact("Name")->GetValue(), "2");
    EXPECT_EQ(parser.FindNodeExact("Profile"), nullptr);
}

TEST(XMLParser, SurvivesHostileInput)
{
    CQVXMLParser parser;
    EXPECT_TRUE(parser.ParseData(std::string(CQVXMLParser::kMaxDepth, '<')));
    EXPECT_FALSE(parser.ParseData(std::string(1'000'000, '<')));

    constexpr std::string_view kSigns = "<<>/? \"=!a";
    // The fixed seed gives the same 5000 inputs in every run, so a failure can be repeated.
    std::minstd_rand random(1);
    for (int round = 0; round < 5000; ++round)
    {
        std::string input = "<";
        std::generate_n(std::back_inserter(input), 30, [&] { return kSigns[random() % kSigns.size()]; });
        parser.ParseData(input);
        ASSERT_FALSE(parser.FindNode("<")) << input;
    }
}

} // namespace
