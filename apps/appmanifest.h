#pragma once
// The manifest of an app (AppManifest.xml at the top of its folder or package): an
// attribute container with the app's name (token 0) and four keyed text attributes.
// Its XML form is docs/manifest.md; XMLSupport reads it.
//
//   SmartPtr<AppManifest> m(new AppManifest());
//   m->init(BaseNode::CreateNew, nullptr);                 // the defaults
//   int r = XMLSupport::the()->fromXMLv2(stream, *m);      // failureCode(r) != 0: unreadable
//   VersionNum required;
//   int status = m->checkApiVersion(&required);           // 0, 1 or 20
#include "platform/export.h"
#include "uzbase/keytable.h"
#include "uzlib/attrcontainer.h"
#include "uzlib/version.h"
#include "yvbase/string.h"

namespace uZv7m5p1i3199t0 {

class YV_API AppManifest : public AttrContainer {
  UZ_DECLARE_CLASS()
 public:
  enum Token : unsigned {
    NameToken = 0,                // the app's name; "AppManifest" until the file names one
    VersionToken = 1,             // "version", default "1.0.0.0"
    DescriptionToken = 2,         // "description", default empty
    AppDllToken = 3,              // "app_dll", relative to the app folder, default empty
    MinimumRequiredApiToken = 4,  // "minimum_required_api", default the host's API version
  };

  // Only the container is built; the attributes come with init.
  explicit AppManifest(CreateType type = CreateNew, const AttrContainer* source = nullptr);
  ~AppManifest() override;

  // Builds the five attributes; without a source sets the defaults, with one copies its
  // values.
  virtual void init(CreateType type, const AttrContainer* source);
  // A new manifest with this one as source (type 3: no source, the defaults).
  virtual AttrContainer* duplicate(CreateType type) const;
  virtual unsigned getLastHardCodedAttrToken() const { return MinimumRequiredApiToken; }
  virtual unsigned getLastHardCodedFieldToken() const { return NoToken; }

  // The key table first ("version" gives 1), then the container's own names.
  unsigned getAttrToken(const String& key) const override;
  String getAttrName(unsigned token) const override;

  // The text at a token; the empty String for a token without attribute.
  String getValue(unsigned token) const;
  String getName() override { return getValue(NameToken); }
  String getName() const { return getValue(NameToken); }
  String getVersion() const { return getValue(VersionToken); }
  String getDescription() const { return getValue(DescriptionToken); }
  String getAppDll() const { return getValue(AppDllToken); }
  String getMinimumRequiredApi() const { return getValue(MinimumRequiredApiToken); }
  // False when the attribute is missing or a to-change observer refused the change.
  bool setValue(unsigned token, const String& value);
  bool setName(const String& name, int /*flags*/) { return setValue(NameToken, name); }

  // The API-version rule: parses "minimum_required_api" into *required; 1 when it does not
  // parse, 20 when the host's API version (internal level masked) is lower, else 0.
  int checkApiVersion(VersionNum* required) const;

  // The four keys and their tokens.
  static const KeyTable& keyTable();
};

}  // namespace uZv7m5p1i3199t0
