// The manifest: keys, defaults, its XML form and the API-version rule.
#include <sstream>

#include "apptest.h"
#include "uzlib/xmlsupport.h"
#include "yvvaluetypes.h"

namespace {

using namespace apptest;
using uZ::AppManifest;

SmartPtr<AppManifest> fresh() {
  SmartPtr<AppManifest> m(new AppManifest());
  m->init(YV_1_1::BaseNode::CreateNew, nullptr);
  return m;
}

// The XMLSupport result and the manifest it filled.
int fromXml(const std::string& text, SmartPtr<AppManifest>* out) {
  *out = fresh();
  std::istringstream in(text);
  return uZ::XMLSupport::the()->fromXMLv2(in, **out);
}

TEST(Manifest, DefaultsKeysAndCopies) {
  SmartPtr<AppManifest> m = fresh();
  EXPECT_EQ(utf8(m->getName()), "AppManifest");
  EXPECT_EQ(utf8(m->getVersion()), "1.0.0.0");
  EXPECT_EQ(utf8(m->getDescription()), "");
  EXPECT_EQ(utf8(m->getAppDll()), "");
  EXPECT_EQ(utf8(m->getMinimumRequiredApi()), "1.1.0.0.0");
  EXPECT_EQ(utf8(m->getValue(9)), "");

  EXPECT_EQ(m->getAttrToken(L"version"), 1u);
  EXPECT_EQ(m->getAttrToken(L"app_dll"), 3u);
  EXPECT_EQ(m->getAttrToken(L"name"), 0u);
  EXPECT_EQ(m->getAttrToken(L"nonsense"), AppManifest::NoToken);
  EXPECT_EQ(utf8(m->getAttrName(4)), "minimum_required_api");
  EXPECT_TRUE(m->getAttrName(5).isNull());
  EXPECT_EQ(m->getLastHardCodedAttrToken(), 4u);

  ASSERT_TRUE(m->setValue(AppManifest::VersionToken, L"3.0"));
  SmartPtr<YV_1_1::BaseNode> copy(m->duplicate(YV_1_1::BaseNode::CreateNew));
  EXPECT_EQ(utf8(static_cast<AppManifest*>(copy.get())->getVersion()), "3.0");
  SmartPtr<YV_1_1::BaseNode> blank(m->duplicate(uZ::Attribute::CreateWithoutSource));
  EXPECT_EQ(utf8(static_cast<AppManifest*>(blank.get())->getVersion()), "1.0.0.0");
  YV_1_1::BaseNode* made = AppManifest::Class()->create();
  EXPECT_NE(dynamic_cast<AppManifest*>(made), nullptr);
  delete made;
}

TEST(Manifest, XmlForm) {
  SmartPtr<AppManifest> m;
  // Only a name: every other key keeps its default.
  ASSERT_EQ(fromXml(manifestXml("Only Name", {}), &m), 0);
  EXPECT_EQ(utf8(m->getName()), "Only Name");
  EXPECT_EQ(utf8(m->getVersion()), "1.0.0.0");
  EXPECT_EQ(utf8(m->getMinimumRequiredApi()), "1.1.0.0.0");
  // No name: the class name stays; unknown keys are skipped; text is taken whole.
  ASSERT_EQ(fromXml(manifestXml(nullptr, {{"description", " two  words &amp; \xC3\xA4 "}, {"later_key", "x"}}), &m), 0);
  EXPECT_EQ(utf8(m->getName()), "AppManifest");
  EXPECT_EQ(utf8(m->getDescription()), " two  words & \xC3\xA4 ");

  // What we write we read back: also a carriage return, which a reader's line-end
  // normalisation turns into a line feed unless it is written as a reference, text of white
  // space alone, and white space in the name (an XML attribute).
  ASSERT_TRUE(m->setValue(AppManifest::AppDllToken, L"lib/a b.so"));
  ASSERT_TRUE(m->setValue(AppManifest::DescriptionToken, L"one\r\ntwo\rthree\n"));
  ASSERT_TRUE(m->setValue(AppManifest::VersionToken, L" \t\n "));
  ASSERT_TRUE(m->setValue(AppManifest::NameToken, L"a\tb\r\nc"));
  std::ostringstream out;
  ASSERT_TRUE(uZ::XMLSupport::the()->toXMLv2(out, *m));
  SmartPtr<AppManifest> back;
  ASSERT_EQ(fromXml(out.str(), &back), 0) << out.str();
  for (unsigned t = 0; t <= 4; ++t) EXPECT_EQ(back->getValue(t).view(), m->getValue(t).view()) << t << out.str();
  // A root with nothing but white space in it is a manifest of defaults.
  ASSERT_EQ(fromXml("<AppManifest name=\"n\">\n  \n</AppManifest>", &m), 0);
  EXPECT_EQ(utf8(m->getVersion()), "1.0.0.0");
  // A value no XML document can carry is not written.
  ASSERT_TRUE(m->setValue(AppManifest::DescriptionToken,
                          L"a\x01"
                          L"b"));
  std::ostringstream refused;
  EXPECT_FALSE(uZ::XMLSupport::the()->toXMLv2(refused, *m));
  EXPECT_EQ(refused.str(), "");

  const char* rejected[] = {
      "",
      "not xml at all",
      "<AppManifest name=\"a\"><attr key=\"version\">1</attr>",  // not closed
      "<OtherRoot name=\"a\"/>",
      "<AppManifest name=\"a\"><attr key=\"version\">1</attr><attr key=\"version\">2</attr></AppManifest>",
      "<AppManifest name=\"a\"><attr key=\"version\"><b>1</b></attr></AppManifest>",
      "<AppManifest name=\"a\"><item key=\"version\">1</item></AppManifest>",
      "<AppManifest name=\"a\"><attr>1</attr></AppManifest>",
      "<AppManifest name=\"a\"><attr key=\"name\">b</attr></AppManifest>",
      "<AppManifest name=\"a\" colour=\"red\"/>",
      "<AppManifest name=\"a\"/><AppManifest name=\"b\"/>",
  };
  for (const char* text : rejected) {
    ASSERT_NE(YV_1_1::failureCode(fromXml(text, &m)), 0) << text;
    EXPECT_EQ(utf8(m->getName()), "AppManifest") << "a refused document changes nothing: " << text;
  }
}

// References are replaced as XML defines them; what XML refuses (a reference to U+0000 or
// another character it does not allow, an attribute given twice, bytes that are not UTF-8)
// is refused with its own code, and the document changes nothing.
TEST(Manifest, ReferencesEncodingAndAttributes) {
  using X = uZ::XMLSupport;
  struct Case {
    std::string description;  // the description element's content, or a whole document
    int code;
    std::string read;  // the description read, when accepted
  };
  auto doc = [](const std::string& description) {
    return "<AppManifest name=\"n\"><attr key=\"description\">" + description + "</attr></AppManifest>";
  };
  const Case cases[] = {
      {doc("&#65;&#x42;&lt;&gt;&amp;&apos;&quot;&#x10FFFF;"), X::Ok, "AB<>&'\"\xF4\x8F\xBF\xBF"},
      {doc("<![CDATA[&#0; stays]]> &#10;"), X::Ok, "&#0; stays \n"},
      {doc("a&#0;b"), X::BadReference, ""},
      {doc("a&#x0;b"), X::BadReference, ""},
      {doc("&#xD800;"), X::BadReference, ""},
      {doc("&#x110000;"), X::BadReference, ""},
      {doc("&#1;"), X::BadReference, ""},
      {doc("&#99999999999999999999;"), X::BadReference, ""},
      // What begins no complete reference stays as it stands, as it always did.
      {doc("Tools & more &unknown; &#65 &#X41; &#x;"), X::Ok, "Tools & more &unknown; &#65 &#X41; &#x;"},
      {"<AppManifest name=\"a&#0;b\"/>", X::BadReference, ""},
      {"<AppManifest name=\"A\" name=\"B\"/>", X::DuplicateAttribute, ""},
      {"<AppManifest><attr key=\"version\" key=\"description\">1</attr></AppManifest>", X::DuplicateAttribute, ""},
      // Such a character where it stands is refused as well: written, it would be a reference.
      {doc("1.0\x0E"), X::NotWellFormed, ""},
      {"<AppManifest name=\"a\x01\"/>", X::NotWellFormed, ""},
      {doc("caf\xE9"), X::NotUtf8, ""},
      {doc("\xC0\xAF"), X::NotUtf8, ""},  // an overlong "/"
  };
  for (const Case& c : cases) {
    SmartPtr<AppManifest> m;
    EXPECT_EQ(fromXml(c.description, &m), c.code) << c.description;
    EXPECT_EQ(utf8(m->getDescription()), c.read) << c.description;
  }
}

TEST(Manifest, ApiVersionRule) {
  struct Case {
    const wchar_t* required;
    int status;
  };
  const Case cases[] = {
      {L"1.1.0.0.0", 0}, {L"1.1", 0}, {L"1.1.0.7.3", 0},  // below the internal level
      {L"1.0.9", 0},     {L"0.9", 0}, {L"1.1.1", 20},    {L"1.2", 20},        {L"2.0.0.0.0", 20},
      {L"", 1},          {L"one", 1}, {L"1..1", 1},      {L"1.1.0.0.0.0", 1},
  };
  for (const Case& c : cases) {
    SmartPtr<AppManifest> m = fresh();
    ASSERT_TRUE(m->setValue(AppManifest::MinimumRequiredApiToken, c.required));
    uZ::VersionNum required;
    EXPECT_EQ(m->checkApiVersion(&required), c.status) << utf8(c.required);
  }
}

}  // namespace
