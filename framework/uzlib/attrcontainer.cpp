/*
 * Keeps named attributes and sub-containers, numbers them by token, copies them and moves them to
 * and from the model stream. Lookups by name turn the name into a token first, and NoToken falls
 * outside every range check, so an unknown name ends as null. Additions pass through one check
 * that keeps names unique across attributes and fields, since the stream and the copy match by
 * name alone. Reading is recursive: a field block hands the same stream and context to the
 * sub-container, which may come from the class factory. Writing emits the UUID, class attributes,
 * custom attributes and fields, in that order.
 */
#include "uzlib/attrcontainer.h"

#include <istream>
#include <limits>
#include <ostream>

#include "attributes/attr.h"
#include "uzlib/modelstream.h"
#include "yvbase/module.h"

namespace uZv7m5p1i3199t0 {

// A plain container is made by the class factory too (a field of its own kind).
UZ_IMPLEMENT_CLASS_EX(AttrContainer, L"AttrContainer", Observer::Class(), frameworkModule(), new AttrContainer())

unsigned CustomAttributeList::firstToken() const noexcept { return owner_.getNumClassAttributes(); }

// The source goes to the Observer base alone; attributes and fields start empty here. Their state
// is copied by copyFrom, which needs the class slots declared first.
AttrContainer::AttrContainer(CreateType type, const AttrContainer* source) : Observer(type, source) {}

AttrContainer::~AttrContainer() {
  // Attributes that live on (held elsewhere) must not point at a gone container.
  for (auto& s : classAttrs_)
    if (s.attribute) unbind(s.attribute.get());
  // Unbinding comes before the delete, because deleting the list drops the references and may free
  // the attributes.
  if (custom_) {
    for (auto& e : custom_->entries_) unbind(e.attribute.get());
    delete custom_;
    custom_ = nullptr;
  }
  // Fields get no unbinding: a sub-container is given no pointer back to its holder.
  delete fields_;
  fields_ = nullptr;
}

const Observer* AttrContainer::inqObserver(const String& name) const {
  // Attributes are asked first. An unknown name gives NoToken, which the base getField answers
  // with null.
  if (const Attribute* a = getAttribute(name)) return a;
  return getField(getFieldToken(name));
}

Attribute* AttrContainer::getAttribute(const String& name) const { return getAttribute(getAttrToken(name)); }

Attribute* AttrContainer::getAttribute(unsigned token) const {
  // Class slots take the low tokens and custom entries follow. With 3 class slots, token 4 is
  // custom entry 4 - 3 = 1. NoToken less the class count is still far beyond the list, so at()
  // returns null.
  if (token < classAttrs_.size()) return classAttrs_[token].attribute.get();
  if (custom_) return custom_->at(token - getNumClassAttributes());
  return nullptr;
}

template <class Match>
unsigned AttrContainer::findToken(Match match) const {
  // The index in the class table is itself the token; a custom entry's token is its index plus
  // firstToken(). The search is linear and stops at the first match.
  for (std::size_t i = 0; i < classAttrs_.size(); ++i)
    if (match(classAttrs_[i])) return static_cast<unsigned>(i);
  if (custom_)
    for (unsigned k = 0; k < custom_->size(); ++k)
      if (match(custom_->entries_[k])) return custom_->firstToken() + k;
  return NoToken;
}

unsigned AttrContainer::getAttrToken(const String& name) const {
  if (name.isEmpty()) return NoToken;
  // An empty class slot has no name.
  return findToken([&](const Slot& s) { return s.attribute && s.name.compareEquality(name); });
}

unsigned AttrContainer::getAttrToken(const Attribute* attribute) const {
  // Without this test a null pointer would match the first empty class slot.
  if (!attribute) return NoToken;
  return findToken([&](const Slot& s) { return s.attribute.get() == attribute; });
}

String AttrContainer::getAttrName(unsigned token) const {
  // An empty slot lies inside the table but answers NIL, as a token out of range does.
  if (token < classAttrs_.size()) return classAttrs_[token].attribute ? classAttrs_[token].name : String::NIL;
  if (custom_) return custom_->nameAt(token - getNumClassAttributes());
  return String::NIL;
}

unsigned AttrContainer::getNumAttributes() const noexcept {
  return getNumClassAttributes() + (custom_ ? custom_->size() : 0u);
}

bool AttrContainer::acceptable(const Attribute* attribute, const String& name) const {
  // A name is one attribute's or one field's: the stream form tells them apart by name only.
  return attribute && !name.isEmpty() && attribute->location_ == nullptr && getAttrToken(name) == NoToken &&
         getFieldToken(name) == NoToken;
}

void AttrContainer::bind(Attribute* attribute) {
  // location_ is the ownership mark that acceptable and unbind test, so an attribute bound here is
  // refused by a second container until it is unbound.
  attribute->location_ = this;
  attribute->setLocation(this);
}

void AttrContainer::unbind(Attribute* attribute) {
  // An attribute whose mark names another container, or none, is left alone.
  if (attribute->location_ != this) return;
  attribute->location_ = nullptr;
  attribute->setLocation(nullptr);
}

bool AttrContainer::addAttribute(Attribute* attribute, const String& name) {
  // On refusal no reference is taken, so a new attribute must already be held by its caller, as
  // copyFrom and readCustomBlock do with a SmartPtr.
  if (!acceptable(attribute, name)) return false;
  if (!custom_) custom_ = new CustomAttributeList(*this);
  custom_->entries_.push_back({name, SmartPtr<Attribute>(attribute)});
  bind(attribute);
  return true;
}

bool AttrContainer::rmAttribute(const String& name) {
  if (!custom_ || name.isEmpty()) return false;
  auto& entries = custom_->entries_;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (!it->name.compareEquality(name)) continue;
    // The reference is moved out before the erase so that the attribute outlives its entry and can
    // still be unbound. Custom entries behind it move down by one token.
    SmartPtr<Attribute> gone = std::move(it->attribute);
    entries.erase(it);
    unbind(gone.get());
    return true;  // `gone` is released after the list is consistent again
  }
  return false;
}

unsigned AttrContainer::declareAttribute(const String& name, Attribute* attribute) {
  // The next token is the table's size, counting empty slots: after a declaration at token 5 in an
  // empty table, the next one gets 6.
  const unsigned token = getNumClassAttributes();
  return declareAttributeAt(token, name, attribute) ? token : NoToken;
}

bool AttrContainer::declareAttributeAt(unsigned token, const String& name, Attribute* attribute) {
  if (token >= MaxClassAttributes || !acceptable(attribute, name)) return false;
  // Class slots come before the custom list; they are declared while the class is built.
  if (custom_ && custom_->size() > 0) return false;
  // A filled slot is not replaced; an empty one left by an earlier, higher declaration can still
  // be filled.
  if (token < classAttrs_.size() && classAttrs_[token].attribute) return false;
  // Growing to token + 1 leaves the skipped slots empty. Token 5 in an empty table makes 6 slots,
  // with 0 to 4 empty. Custom tokens start after the table, so growing it under existing custom
  // entries would renumber them.
  if (token >= classAttrs_.size()) classAttrs_.resize(static_cast<std::size_t>(token) + 1);
  classAttrs_[token] = Slot{name, SmartPtr<Attribute>(attribute)};
  bind(attribute);
  return true;
}

// ---- Fields ----

bool AttrContainer::holds(const AttrContainer* other) const {
  if (!fields_) return false;
  // Searches the whole tree below this container. The recursion ends because addField and setField
  // refuse cycles.
  for (const Field& f : *fields_)
    if (f.container && (f.container.get() == other || f.container->holds(other))) return true;
  return false;
}

bool AttrContainer::addField(AttrContainer* field, const String& name, int /*flags*/) {
  if (name.isEmpty() || getAttrToken(name) != NoToken || getFieldToken(name) != NoToken) return false;
  // If A holds B and B holds C, adding A to C is refused because A->holds(C) is true. Such a ring
  // of references would never be released, and holds would not return.
  if (field && (field == this || field->holds(this))) return false;
  if (!fields_) fields_ = new std::vector<Field>;
  fields_->push_back({name, SmartPtr<AttrContainer>(field)});
  return true;
}

AttrContainer* AttrContainer::getField(unsigned token) const {
  return token < getNumFields() ? (*fields_)[token].container.get() : nullptr;
}

bool AttrContainer::setField(unsigned token, AttrContainer* field) {
  if (token >= getNumFields()) return false;
  if (field && (field == this || field->holds(this))) return false;
  // Moved out rather than overwritten, so that a destructor run by the last release does not meet
  // a half-changed slot.
  SmartPtr<AttrContainer> old = std::move((*fields_)[token].container);
  (*fields_)[token].container = SmartPtr<AttrContainer>(field);
  return true;  // `old` is released once the slot holds the new field
}

bool AttrContainer::rmField(const String& name) {
  const unsigned token = getFieldToken(name);
  if (token == NoToken) return false;
  // Held until the function returns, so the field is released after the slot has left the list.
  SmartPtr<AttrContainer> gone = std::move((*fields_)[token].container);
  fields_->erase(fields_->begin() + token);
  return true;
}

unsigned AttrContainer::getFieldToken(const String& name) const {
  if (name.isEmpty()) return NoToken;
  for (unsigned i = 0; i < getNumFields(); ++i)
    if ((*fields_)[i].name.compareEquality(name)) return i;
  return NoToken;
}

String AttrContainer::getFieldName(unsigned token) const {
  return token < getNumFields() ? (*fields_)[token].name : String::NIL;
}

// ---- UUID ----

bool AttrContainer::hasUuid() const { return hasUuid_; }

const Uuid& AttrContainer::getUuid() {
  // The flag, not the value, tells whether a UUID exists; writeTo tests the same flag, so a
  // container never asked for its UUID is written without one.
  if (!hasUuid_) {
    uuid_ = Uuid::create();
    hasUuid_ = true;
  }
  return uuid_;
}

void AttrContainer::setUuid(const Uuid& uuid) {
  uuid_ = uuid;
  hasUuid_ = true;
}

// ---- Class factory ----

AttrContainer* AttrContainer::createByClassName(const String& className) {
  if (className.isEmpty()) return nullptr;
  const uZClass* cls = uZClass::find(className.c_str());
  // The class is checked before create, so a name from a stream cannot build an object of an
  // unrelated class.
  if (!cls || !cls->isDerivedFrom(AttrContainer::Class())) return nullptr;
  // The new object is handed out without a reference taken here; callers put it in a SmartPtr at
  // once.
  BaseNode* made = cls->create();
  auto* container = dynamic_cast<AttrContainer*>(made);
  if (!container && made) {  // no container after all: one reference frees it
    BaseNode::addReference(made);
    BaseNode::releaseReference(made);
  }
  return container;
}

// ---- Copy ----

namespace {

// A new custom attribute of the attribute class of that name (Attr<T>), or null.
Attribute* newCustomAttribute(const String& className) {
// Expands to one test per value type; the first attribute class name that matches returns a new
// attribute of that type, without a reference taken.
#define YV_NEW_CUSTOM_ATTR(T, NAME) \
  if (className.compareEquality(AttrValueTypeName<T>::attrClassName)) \
    return new CustAttr<T>(BaseNode::CreateNew, nullptr);
  YV_ATTR_VALUE_TYPES(YV_NEW_CUSTOM_ATTR)
  YV_ATTR_EXTRA_VALUE_TYPES(YV_NEW_CUSTOM_ATTR)
#undef YV_NEW_CUSTOM_ATTR
  return nullptr;
}

String classNameOf(const BaseNode* node) {
  const uZClass* cls = node ? node->getClassType() : nullptr;
  return cls ? String(cls->getName()) : String::NIL;
}

}  // namespace

void AttrContainer::copyFieldsFrom(const AttrContainer& source) {
  for (unsigned i = 0; i < source.getNumFields(); ++i) {
    const String& name = (*source.fields_)[i].name;
    const AttrContainer* theirs = (*source.fields_)[i].container.get();
    SmartPtr<AttrContainer> copy;
    if (theirs) {
      copy = SmartPtr<AttrContainer>(createByClassName(classNameOf(theirs)));
      // The target's own field of that name, if there is one, stays as it was.
      if (!copy) continue;  // a class whose instances the factory does not make
      copy->copyFrom(theirs);
    }
    // An empty source slot leaves copy null, which empties the target's field of the same name or
    // adds an empty slot. addField refuses a name that an attribute has, and the copy is then
    // released.
    const unsigned token = getFieldToken(name);
    if (token != NoToken)
      setField(token, copy.get());
    else
      addField(copy.get(), name, 16);
  }
}

int AttrContainer::copyFrom(const Observer* source) {
  const auto* from = dynamic_cast<const AttrContainer*>(source);
  // A source that is not an attribute container fails the cast and is answered like a null one.
  if (!from || from == this) return 1;
  for (auto& slot : classAttrs_)
    if (slot.attribute)
      if (const Attribute* theirs = from->getAttribute(slot.name)) *slot.attribute = *theirs;
  if (from->custom_) {
    for (unsigned k = 0; k < from->custom_->size(); ++k) {
      const String& name = from->custom_->nameAt(k);
      SmartPtr<Attribute> copy(from->custom_->at(k)->duplicateAttr(BaseNode::CreateCopy, nullptr));
      // A replaced attribute goes to the end of the list, so tokens can change. With 2 class slots
      // and custom a (2) and b (3), copying a source that has a leaves b at 2 and a at 3.
      rmAttribute(name);
      addAttribute(copy.get(), name);  // refused when a class attribute or a field has the name
    }
  }
  copyFieldsFrom(*from);
  return 0;
}

// ---- Stream form ----

namespace {

// These words are the stream's vocabulary, shared by reading and writing. A changed word makes
// streams already written fall through to Observer::readFrom.
constexpr const wchar_t* kUuidKey = L"uuid";
constexpr const wchar_t* kAttributeKey = L"attribute";
constexpr const wchar_t* kCustomKey = L"custom";
constexpr const wchar_t* kFieldKey = L"field";
constexpr const wchar_t* kNameKey = L"name";
constexpr const wchar_t* kClassKey = L"class";

bool isEndOfBlock(const String& keyword) { return keyword.length() == 1 && keyword.at(0) == ModelFormat::END_OF_BLOCK; }

void skipRestOfLine(std::istream& is) { is.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

// The text content of the current keyword when it is `key`; NIL otherwise (nothing read).
String readTextOf(ModelInFormat& imf, std::istream& is, const String& key, ModelFormat::Format format) {
  // A missing key is no error: the keyword stays current for the next reader, and the NIL answer
  // tells the caller that it was absent.
  if (!imf.getKeyword().compareEquality(key)) return String::NIL;
  String text = DataInFormat<String>(is, format).get();
  imf.nextKeyword();
  return text;
}

// How deeply containers read from a stream may nest in their fields (a stream is outside
// input: each level is a call deeper on this thread's stack).
constexpr int kMaxReadDepth = 256;
// Counted per thread, so reads on different threads do not use up each other's depth.
thread_local constinit int t_readDepth = 0;

// One level of nesting for the length of a container's read.
class ReadDepth {
 public:
  // The level is counted before tooDeep is asked: the 256th open read passes and the 257th is
  // refused. The destructor takes the level back on every way out, including the refusal.
  ReadDepth() noexcept { ++t_readDepth; }
  ~ReadDepth() { --t_readDepth; }
  ReadDepth(const ReadDepth&) = delete;
  ReadDepth& operator=(const ReadDepth&) = delete;
  bool tooDeep() const noexcept { return t_readDepth > kMaxReadDepth; }
};

void writeText(ModelOutFormat& mof, std::ostream& os, const String& key, const String& text) {
  mof.startValue(key);
  DataOutFormat<String>(os, ModelFormat::TEXT).put(text);
  mof.endValue();
}

}  // namespace

// Skips the keywords up to the end of the block; kStreamUnknownKeyword.
static int skipBlock(Observer& self, ModelInFormat& imf, std::istream& is, ReadContextBase* ctx) {
  for (;;) {
    const String keyword = imf.getKeyword();
    if (keyword.isNull() || isEndOfBlock(keyword)) break;
    // The qualified call goes to the base reader directly; a virtual call would enter the
    // container's own readFrom and treat the skipped content as its own.
    self.Observer::readFrom(is, ctx);
    imf.nextKeyword();
  }
  return kStreamUnknownKeyword;
}

int AttrContainer::readClassBlock(std::istream& is, ReadContextBase* ctx) {
  ModelInFormat& imf = ctx->inFormat(is);
  const String name = readTextOf(imf, is, kNameKey, ctx->getFormat());
  Attribute* mine = getAttribute(getAttrToken(name));
  // An attribute block fills class slots only. A name that now belongs to a custom attribute is
  // skipped like an unknown one.
  if (!mine || getAttrToken(name) >= getNumClassAttributes()) return skipBlock(*this, imf, is, ctx);
  return mine->readFrom(is, ctx);
}

int AttrContainer::readCustomBlock(std::istream& is, ReadContextBase* ctx) {
  ModelInFormat& imf = ctx->inFormat(is);
  // Name before class is the order in which writeTo puts them; each read moves on to the next
  // keyword.
  const String name = readTextOf(imf, is, kNameKey, ctx->getFormat());
  const String cls = readTextOf(imf, is, kClassKey, ctx->getFormat());
  Attribute* mine = getAttribute(name);
  if (mine && classNameOf(mine).compareEquality(cls)) return mine->readFrom(is, ctx);
  // An existing attribute of another class is kept, and made stays null so that the block is
  // skipped. Otherwise addAttribute may still refuse, for an empty name or one that a field has.
  SmartPtr<Attribute> made(mine ? nullptr : newCustomAttribute(cls));
  if (!made || !addAttribute(made.get(), name)) return skipBlock(*this, imf, is, ctx);
  return made->readFrom(is, ctx);
}

int AttrContainer::readFieldBlock(std::istream& is, ReadContextBase* ctx) {
  ModelInFormat& imf = ctx->inFormat(is);
  const String name = readTextOf(imf, is, kNameKey, ctx->getFormat());
  const String cls = readTextOf(imf, is, kClassKey, ctx->getFormat());
  if (name.isEmpty()) return skipBlock(*this, imf, is, ctx);
  unsigned token = getFieldToken(name);
  if (token == NoToken) {
    // The slot is added before its class is known, so it stays, empty, even when the class cannot
    // be made.
    if (!addField(nullptr, name, 16)) return skipBlock(*this, imf, is, ctx);
    token = getFieldToken(name);
  }
  if (cls.isNull()) {  // an empty slot
    setField(token, nullptr);
    // The skip's own code is dropped, because an empty slot is a valid form and not an unknown
    // keyword.
    skipBlock(*this, imf, is, ctx);
    return 0;
  }
  SmartPtr<AttrContainer> field(getField(token));
  // A field of the same class is read in place, so what the stream does not mention keeps its
  // value. Another class means a new container replaces it.
  if (!field || !classNameOf(field.get()).compareEquality(cls)) {
    field = SmartPtr<AttrContainer>(createByClassName(cls));
    if (!field) return skipBlock(*this, imf, is, ctx);
    // Linked before it is read, so after a failed read the slot holds the new field as far as it
    // got.
    setField(token, field.get());
  }
  return field->readFrom(is, ctx);
}

int AttrContainer::readFrom(std::istream& is, ReadContextBase* ctx) {
  const ReadDepth depth;
  if (depth.tooDeep()) {
    is.setstate(std::ios_base::failbit);
    return kStreamReadFailed;
  }
  ReadFromScope scope(&is, ctx);
  ModelInFormat* imf = scope.getImf();
  ReadContextBase* rc = scope.getReadContext();
  // The outermost read fetches the first keyword; a nested one finds it already current.
  if (!imf->started()) imf->nextKeyword();
  int kept = 0;
  for (;;) {
    // Taken by value, because the reader moves on to the next keyword before the kind of block is
    // tested again below.
    const String keyword = imf->getKeyword();
    if (keyword.isNull() || isEndOfBlock(keyword)) break;
    int code = 0;
    if (keyword.compareEquality(kUuidKey)) {
      // A UUID that does not read keeps the container without one (a new one comes when
      // asked for) and fails the block: the file is damaged.
      const String text = DataInFormat<String>(is, rc->getFormat()).get();
      code = Uuid::parse(text, uuid_) ? 0 : 1;
      if (code == 0) hasUuid_ = true;
    } else if (keyword.compareEquality(kAttributeKey) || keyword.compareEquality(kCustomKey) ||
               keyword.compareEquality(kFieldKey)) {
      skipRestOfLine(is);  // the " {" that opens the block
      imf->nextKeyword();
      code = keyword.compareEquality(kAttributeKey) ? readClassBlock(is, rc)
             : keyword.compareEquality(kCustomKey)  ? readCustomBlock(is, rc)
                                                    : readFieldBlock(is, rc);
    } else {
      code = Observer::readFrom(is, rc);
    }
    if (failureCode(code) != 0) return code;
    // A notice replaces 0, an unknown-keyword code or a yielding notice, and any other code stays.
    // Codes 0, kStreamUnknownKeyword, X, Y give X.
    if (kept == 0 || kept == kStreamUnknownKeyword || kept == kStreamYieldingNotice) kept = code != 0 ? code : kept;
    imf->nextKeyword();
  }
  const String& last = imf->getKeyword();
  if (isEndOfBlock(last)) imf->setPropagateKeyword(last);
  return kept;
}

int AttrContainer::writeTo(std::ostream& os, WriteContextBase* ctx) {
  if (!ctx) return kStreamNoWriteContext;
  WriteToScope scope(&os, ctx);
  WriteContextBase* wc = scope.getWriteContext();
  ModelOutFormat& mof = *scope.getMof();
  // Tests the flag instead of calling getUuid, so writing does not create a UUID.
  if (hasUuid_) writeText(mof, os, kUuidKey, uuid_.str());
  for (const Slot& slot : classAttrs_) {
    if (!slot.attribute) continue;
    mof.startBlock(kAttributeKey);
    writeText(mof, os, kNameKey, slot.name);
    const int code = slot.attribute->writeTo(os, wc);
    // The block is closed before the code is tested, so it stays balanced when the attribute
    // fails.
    mof.endBlock();
    if (failureCode(code) != 0) return code;
  }
  for (unsigned k = 0; custom_ && k < custom_->size(); ++k) {
    mof.startBlock(kCustomKey);
    writeText(mof, os, kNameKey, custom_->nameAt(k));
    writeText(mof, os, kClassKey, classNameOf(custom_->at(k)));
    const int code = custom_->at(k)->writeTo(os, wc);
    mof.endBlock();
    if (failureCode(code) != 0) return code;
  }
  for (unsigned i = 0; i < getNumFields(); ++i) {
    const Field& f = (*fields_)[i];
    mof.startBlock(kFieldKey);
    writeText(mof, os, kNameKey, f.name);
    int code = 0;
    // An empty slot is written with its name and no class; readFieldBlock takes the missing class
    // as the sign to empty the slot.
    if (f.container) {
      writeText(mof, os, kClassKey, classNameOf(f.container.get()));
      code = f.container->writeTo(os, wc);
    }
    mof.endBlock();
    if (failureCode(code) != 0) return code;
  }
  return os.good() ? 0 : kStreamWriteNotGood;
}

}  // namespace uZv7m5p1i3199t0
