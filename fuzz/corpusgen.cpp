// Writes the seed corpora of the harnesses with the project's own writers:
//
//   fuzz_corpusgen SOURCE_DIR
//
// replaces fuzz/corpus/<harness>/ of every harness but the ZIP ones (whose seeds come from
// Info-ZIP, Python and our writer, made once) with what the writers make now: attribute
// values in their three forms, containers, manifests, packages (AppPackage::pack), PTX scans
// (the tests' scan generator), workspaces (ModelStorage::save) and the tests' images. Run
// it again (scripts/fuzz.sh --seeds) when a format changes.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/appmanifest.h"
#include "apps/apppackage.h"
#include "attrtestsupport.h"
#include "fuzzsupport.h"
#include "modelsupport.h"
#include "ptxgen.h"
#include "uzlib/ptxreader.h"
#include "uzlib/xmlsupport.h"

namespace fs = std::filesystem;
using namespace uZv7m5p1i3199t0;

namespace {

class Corpus {
 public:
  Corpus(const std::string& source, const std::string& harness) : folder_(source + "/fuzz/corpus/" + harness) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void add(const std::string& name, const std::string& bytes) const {
    yvfuzz::writeFile(folder_ + "/" + name, bytes.data(), bytes.size());
  }

 private:
  std::string folder_;
};

// ---- attr_values: [type][form] then the value in that form ----

template <class T>
void addValueSeeds(const Corpus& corpus, unsigned type) {
  const T value = attrtest::sample<T>();
  SmartPtr<Attr<T>> a = attrtest::makeAttr<T>(&value);
  const std::string name = "type" + std::to_string(type);
  std::string form{static_cast<char>(type), 0};
  corpus.add(name + "-text", form + a->valueToString().stringUTF8());
  std::ostringstream block;
  WriteContextBase blockContext(ModelFormat::TEXT, true);
  a->writeTo(block, &blockContext);
  blockContext.outFormat(block).endBlock();
  form[1] = 1;
  corpus.add(name + "-block", form + block.str());
  std::ostringstream bare;
  WriteContextBase bareContext(ModelFormat::VALUE_ONLY, true);
  a->writeTo(bare, &bareContext);
  form[1] = 2;
  corpus.add(name + "-bare", form + bare.str());
}

void attrValues(const std::string& source) {
  const Corpus corpus(source, "attr_values");
  unsigned type = 0;
#define YV_SEED(T, NAME) addValueSeeds<T>(corpus, type++);
  YV_ATTR_VALUE_TYPES(YV_SEED)
  YV_ATTR_EXTRA_VALUE_TYPES(YV_SEED)
#undef YV_SEED
}

// ---- attrcontainer: [write defaults] then a container's stream form ----

template <class T>
void addCustom(AttrContainer& c, const wchar_t* name, int variant) {
  const T value = attrtest::sample<T>(variant);
  auto* a = new CustAttr<T>(BaseNode::CreateNew, nullptr);
  a->setValue(value, nullptr, nullptr);
  c.addAttribute(a, name);
}

std::string streamOf(AttrContainer& c, bool writeDefaults) {
  std::ostringstream os;
  WriteContextBase ctx(ModelFormat::TEXT, writeDefaults);
  c.writeTo(os, &ctx);
  return std::string(1, writeDefaults ? '\1' : '\0') + os.str();
}

void attrContainers(const std::string& source) {
  const Corpus corpus(source, "attrcontainer");
  SmartPtr<Object> o(new Object());
  o->setName(L"probe");
  o->getUuid();
  addCustom<String>(*o, L"note", 0);
  addCustom<std::vector<double>>(*o, L"samples", 1);
  addCustom<Mat4d<double>>(*o, L"pose", 0);
  SmartPtr<Object> sub(new Object());
  sub->getUuid();
  addCustom<int>(*sub, L"depth", 0);
  SmartPtr<AttrContainer> inner(new AttrContainer());
  addCustom<std::vector<String>>(*inner, L"tags", 0);
  sub->addField(inner.get(), L"inner", 16);
  o->addField(sub.get(), L"sub", 16);
  o->addField(nullptr, L"empty", 16);
  corpus.add("object", streamOf(*o, false));
  corpus.add("object-defaults", streamOf(*o, true));
  SmartPtr<Object> plain(new Object());
  corpus.add("plain", streamOf(*plain, false));
}

// ---- manifest and package ----

SmartPtr<AppManifest> manifest(const wchar_t* name, const wchar_t* description, const wchar_t* dll) {
  SmartPtr<AppManifest> m(new AppManifest());
  m->init(BaseNode::CreateNew, nullptr);
  m->setValue(AppManifest::NameToken, name);
  m->setValue(AppManifest::VersionToken, L"1.2.0.0");
  m->setValue(AppManifest::DescriptionToken, description);
  m->setValue(AppManifest::AppDllToken, dll);
  return m;
}

std::string xmlOf(AppManifest& m) {
  std::ostringstream os;
  XMLSupport::the()->toXMLv2(os, m);
  return os.str();
}

void manifests(const std::string& source) {
  const Corpus corpus(source, "manifest");
  SmartPtr<AppManifest> plain(new AppManifest());
  plain->init(BaseNode::CreateNew, nullptr);
  corpus.add("defaults.xml", xmlOf(*plain));
  corpus.add("full.xml", xmlOf(*manifest(L"Point Measure", L"Distances <between> \"scan\" points & more.\nSecond line.",
                                         L"lib/libpointmeasure.so")));
}

// An app folder: its manifest, the library, an icon (when given), a file whose name begins
// with ".." (a name of the folder, not a climb out of it) and a sub-folder.
void makeApp(const std::string& folder, const std::string& icon) {
  fs::create_directories(folder + "/data");
  const std::string xml = xmlOf(*manifest(L"Seed App", L"An app of the seed corpus.", L"libseed.so"));
  yvfuzz::writeFile(folder + "/AppManifest.xml", xml.data(), xml.size());
  const std::string library =
      "\x7f"
      "ELF not really a library";
  yvfuzz::writeFile(folder + "/libseed.so", library.data(), library.size());
  const std::string readme = "Data of the seed app.\n";
  yvfuzz::writeFile(folder + "/data/readme.txt", readme.data(), readme.size());
  const std::string notes = "Notes beside the app.\n";
  yvfuzz::writeFile(folder + "/..notes.txt", notes.data(), notes.size());
  if (!icon.empty()) yvfuzz::writeFile(folder + "/AppIcon.ico", icon.data(), icon.size());
}

void packages(const std::string& source, const yvfuzz::RunFolder& scratch) {
  const Corpus corpus(source, "package");
  const std::string icon = yvfuzz::readFile(source + "/tests/platform/data/app.ico");
  for (const bool withIcon : {true, false}) {
    const std::string app = scratch / (withIcon ? "app" : "app-no-icon");
    makeApp(app, withIcon ? icon : std::string());
    const std::string package = app + ".qpk";
    YV_FUZZ_CHECK(AppPackage::pack(*Directory::fromString(String::fromUTF8(app)),
                                   *File::fromString(String::fromUTF8(package))) == 0);
    corpus.add(withIcon ? "app.qpk" : "app-no-icon.qpk", yvfuzz::readFile(package));
  }
}

// ---- ptx and workspace ----

// Small scans: grey, in colour, and two in one file.
std::vector<ptxgen::Options> scans() {
  return {ptxgen::Options{.columns = 6, .rows = 4},
          ptxgen::Options{.columns = 5, .rows = 4, .color = true, .yawDegrees = -50},
          ptxgen::Options{.columns = 6, .rows = 4, .scans = 2}};
}

void ptxAndWorkspaces(const std::string& source, const yvfuzz::RunFolder& scratch) {
  const Corpus ptx(source, "ptx");
  const Corpus workspace(source, "workspace");
  const std::vector<ptxgen::Options> options = scans();
  const yvfuzz::OwnContext context;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string path = scratch / ("scan" + std::to_string(i) + ".ptx");
    YV_FUZZ_CHECK(ptxgen::writePtx(path, options[i]));
    ptx.add("scan" + std::to_string(i) + ".ptx", yvfuzz::readFile(path));
    YV_FUZZ_CHECK(importPtx(*context, path) == IoOk);
  }
  {
    AllocMain lock(true, context.get());
    addCustom<String>(*context.get()->root(), L"note", 0);
    addCustom<std::vector<int>>(*context.get()->root(), L"tags", 1);
  }
  // Saved as site.yvws in a folder of its own: the other file there is its point file.
  const std::string folder = scratch / "workspace";
  fs::create_directories(folder);
  const std::string site = folder + "/site.yvws";
  yvfuzz::saveWorkspace(context, site);
  std::string pointFile;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename() != "site.yvws") pointFile = e.path().filename().string();
  YV_FUZZ_CHECK(!pointFile.empty() && pointFile.size() < 256);
  const std::string file = yvfuzz::readFile(site);
  const auto length = static_cast<std::uint32_t>(file.size());
  std::string split(4, '\0');
  for (int i = 0; i < 4; ++i) split[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
  split += file + static_cast<char>(pointFile.size()) + pointFile;
  workspace.add("site", split + yvfuzz::readFile(folder + "/" + pointFile));
}

// ---- icon: the tests' images ----

std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}

// The images, and each image of the icon file on its own (a DIB or a PNG), as the decoders
// see an entry.
void icons(const std::string& source) {
  const Corpus corpus(source, "icon");
  for (const char* name : {"app.ico", "small.bmp", "toolbar.png"})
    corpus.add(name, yvfuzz::readFile(source + "/tests/platform/data/" + name));
  const std::string ico = yvfuzz::readFile(source + "/tests/platform/data/app.ico");
  const unsigned count = static_cast<unsigned char>(ico[4]) | static_cast<unsigned char>(ico[5]) << 8;
  for (unsigned k = 0; k < count; ++k) {
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(k);
    corpus.add("app-entry" + std::to_string(k), ico.substr(le32(ico, entry + 12), le32(ico, entry + 8)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_corpusgen SOURCE_DIR\n";
    return 2;
  }
  const std::string source = argv[1];
  const yvfuzz::RunFolder scratch;
  attrValues(source);
  attrContainers(source);
  manifests(source);
  packages(source, scratch);
  ptxAndWorkspaces(source, scratch);
  icons(source);
  return 0;
}
