/*
 * Wraps one model context for an app: it opens and closes the workspace, answers queries about
 * scans, selections and paths, and turns selection changes in the model into events for the
 * listeners. Opening takes two paths. Inside the host, the host opens the file and its app host
 * object supplies the workspace; stand-alone, a context is made here and the impl owns it. The
 * object's own lock guards the context, owner and propagator pointers, and a query copies the
 * context out through getModelContext before it takes the model lock. Once dropContext has run,
 * queries answer null, empty or zero.
 */
#include "private_files/yvworkspaceimpl.h"

#include <filesystem>
#include <utility>

#include "apps/apppackage_1_1.h"
#include "core/module_globals.h"
#include "host/eventhandoff.h"
#include "platform/file.h"
#include "platform/mfc.h"
#include "platform/random.h"
#include "platform/sync.h"
#include "private_files/yvapphostimpl.h"
#include "private_files/yvattrcontainerimpl.h"
#include "private_files/yvpointselectionimpl.h"
#include "uzbase/uztime.h"
#include "uzlib/modelstorage.h"
#include "uzlib/pointset.h"
#include "uzlib/selection.h"
#include "uzlib/taskmanager.h"
#include "workspace/modeleventpropagator.h"
#include "yvpointselection.h"
#include "yvworkspaceevent.h"

namespace YV_1_1 {

namespace {
constexpr const char* SourceFile = "yvworkspaceimpl";
// Handed to deliverEvent together with SourceFile, one value for each kind of selection event.
constexpr int ObjectSelectionLine = 524;
constexpr int PointSelectionLine = 563;
constexpr unsigned kStructurePollMilliseconds = 10;

// The lookup lives on the heap and is never destroyed, so a call during process exit still finds
// it. LockedValue lets one thread set it while another reads a copy.
uZ::LockedValue<YVWorkspace::YVWorkspaceImpl::AppHostLookup>& appHostLookup() {
  static auto* lookup = new uZ::LockedValue<YVWorkspace::YVWorkspaceImpl::AppHostLookup>();
  return *lookup;
}

// A new name for a model context: a random id in the usual 8-4-4-4-12 form.
String newContextName() {
  unsigned char b[16] = {};
  yvplatform::randomBytes(b, sizeof b);
  static const char* hex = "0123456789abcdef";
  std::string text;
  // Each byte gives two digits, high half first, so 0xa7 becomes "a7". The dashes go in before
  // bytes 4, 6, 8 and 10, which makes 32 digits and 4 dashes, 36 characters.
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(hex[b[i] >> 4]);
    text.push_back(hex[b[i] & 15]);
  }
  return String::fromUTF8(text);
}

// Compares the files themselves and not their spelling, so "/a/b" and "/a/./b" match. An empty
// first path or a file system error, such as a missing file, counts as different.
bool sameFile(const String& a, const String& b) {
  std::error_code ec;
  return !a.isEmpty() && std::filesystem::equivalent(a.stringPath(), b.stringPath(), ec) && !ec;
}

// Removes a context that a stand-alone open made, unless the open succeeded.
class ContextGuard {
 public:
  explicit ContextGuard(int id) : id_(id) {}
  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;
  // An id of -1 means there is nothing to remove: either no context was tracked yet or keep()
  // handed it on.
  ~ContextGuard() {
    if (id_ != -1) theModels()->rmContext(id_);
  }
  void track(int id) { id_ = id; }
  void keep() { id_ = -1; }

 private:
  int id_;
};

}  // namespace

UZ_IMPLEMENT_CLASS(YVWorkspace::YVWorkspaceImpl, L"YVWorkspace::YVWorkspaceImpl",
                   YVEventDispatcher::YVEventDispatcherImpl, theModule())

YVWorkspace::YVWorkspaceImpl::YVWorkspaceImpl(SmartPtr<uZ::ModelContext> context) : context_(std::move(context)) {}

// The observer is detached while the context is still held, and only then is an owned context
// removed from the framework. After closeWorkspace context_ is null, so nothing is removed twice.
YVWorkspace::YVWorkspaceImpl::~YVWorkspaceImpl() {
  if (propagator_) {
    propagator_->detach();
    propagator_.reset();
  }
  // A stand-alone workspace's context goes with it.
  if (ownsContext_ && context_) {
    const int id = theModels()->theID(context_.get());
    if (id != -1) theModels()->rmContext(id);
  }
  context_.reset();
}

// Can run again: the new propagator replaces the old one under the lock, and the old one is then
// detached so that a change is not reported twice. Detach and attach run outside this object's
// lock.
void YVWorkspace::YVWorkspaceImpl::init(YVWorkspace* owner) {
  YVEventDispatcherImpl::init(owner);
  SmartPtr<ModelEventPropagator<YVWorkspaceImpl>> fresh(new ModelEventPropagator<YVWorkspaceImpl>());
  SmartPtr<ModelEventPropagator<YVWorkspaceImpl>> old;
  SmartPtr<uZ::ModelContext> context;
  {
    Locked locked(*this);
    owner_ = owner;
    old = std::exchange(propagator_, fresh);
    context = context_;
  }
  if (old) old->detach();
  fresh->attach(this, context.get());
}

// Only lets go of the context. Unlike closeWorkspace, it does not remove it from the framework or
// ask the host to close anything.
void YVWorkspace::YVWorkspaceImpl::onWorkspaceDestroyed() { dropContext(); }

// Moves both pointers out under the lock, so of two racing calls one does the work and the other
// finds context_ null and returns. From that moment getModelContext answers null.
void YVWorkspace::YVWorkspaceImpl::dropContext() {
  SmartPtr<uZ::ModelContext> context;
  SmartPtr<ModelEventPropagator<YVWorkspaceImpl>> propagator;
  {
    Locked locked(*this);
    if (!context_) return;
    context = std::move(context_);
    propagator = std::move(propagator_);
  }
  // Not under an outer model lock: detach takes it around the observer's removal, then
  // waits for a selection call running on another thread, whose listeners may take it.
  // The context stays alive until then.
  if (propagator) propagator->detach();
  propagator.reset();
}

SmartPtr<uZ::ModelContext> YVWorkspace::YVWorkspaceImpl::getModelContext() const {
  // Switches MFC to the application's module state for this scope and restores the caller's on
  // return; the entry points below do the same.
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  Locked locked(*this);
  return context_;
}

YVWorkspace* YVWorkspace::YVWorkspaceImpl::getOwner() const {
  Locked locked(*this);
  return owner_;
}

// Clears the handle only if it is still the recorded one, so a late call from an earlier handle
// can't wipe out the one that a newer init recorded.
void YVWorkspace::YVWorkspaceImpl::ownerGone(YVWorkspace* owner) {
  Locked locked(*this);
  if (owner_ == owner) owner_ = nullptr;
}

void YVWorkspace::YVWorkspaceImpl::onObjectSelectionChanged() {
  raiseSelectionEvent(YVWorkspaceEvent::OBJECT_SELECTION_CHANGED, ObjectSelectionLine);
}

void YVWorkspace::YVWorkspaceImpl::onPointSelectionChanged() {
  raiseSelectionEvent(YVWorkspaceEvent::POINT_SELECTION_CHANGED, PointSelectionLine);
}

// Without a handle there is nobody to name in the event, so none is raised. The smart pointers
// give the event a reference to the handle and hold this impl during delivery.
void YVWorkspace::YVWorkspaceImpl::raiseSelectionEvent(int kind, int line) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  YVWorkspace* owner = getOwner();
  if (owner == nullptr) return;
  SmartPtr<YVEvent> event(new YVWorkspaceEvent(kind, SmartPtr<YVWorkspace>(owner)));
  deliverEvent(SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>(this),
               SmartPtr<YVEventDispatcher::YVEventDispatcherImpl>(), event, SourceFile, line);
}

}  // namespace YV_1_1

namespace YV_1_1 {

void YVWorkspace::YVWorkspaceImpl::setAppHostLookup(AppHostLookup lookup) { appHostLookup().set(std::move(lookup)); }

// Answers null on failure. The file must exist, a context must come from the host or from a
// stand-alone load, and that context must turn out to hold the requested file before a workspace
// is handed out.
SmartPtr<YVWorkspace> YVWorkspace::YVWorkspaceImpl::openWorkspace(const String& path, const Module& module) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  if (path.isEmpty() || !yvplatform::pathExists(path.stringPath())) return {};
  uZ::AppInterface* app = theMainApp();
  if (app == nullptr) return {};
  const bool inHost = app->getAppType() == uZ::AppInterface::AppTypeHost;
  SmartPtr<uZ::ModelContext> context;
  int madeId = -1;
  // The guard copies the id, so it starts at -1 and learns of a new context only through track().
  // From there each early return removes that context again; on the host path it stays idle.
  ContextGuard made(madeId);
  if (inHost) {
    // The document that the host opens is expected to become its current context, which is fetched
    // next. The sameFile check further down catches the case where another file is current.
    if (failureCode(app->openDocumentFile(path.c_str())) != 0) return {};
    context = theModels()->context(uZ::Models::CurrentContext);
    if (!context) return {};
  } else {
    madeId = theModels()->newContext(newContextName(), true, false, yvplatform::GetCurrentThreadId());
    if (madeId == -1) return {};
    made.track(madeId);
    SmartPtr<uZ::ModelContext> own = theModels()->context(madeId);
    if (!own) return {};
    // The point loader is set up before the file is loaded, and its handler is asked below to wait
    // for the structure.
    own->createPointLoader();
    own->setUsesPointLoader(true);
    uZ::ModelStorage storage(true, own);
    SmartPtr<uZ::RootObject> root = storage.load(path, false, false, -1);
    if (!root) return {};
    context = theModels()->theContext(root.get());
    if (!context) return {};
    if (SmartPtr<uZ::PointLoadHandler> loader = context->getPointLoadHandler()) loader->waitForStructureLoaded();
  }
  // The spatial database's structure (bounded, as the host's wait is).
  if (SmartPtr<uZ::ScanDataRepository> repository = context->getScanDataRepository()) {
    uZ::Time start;
    start.setToCurrentTime();
    // The database is fetched anew on each pass, so the loop also ends if it goes away. It looks
    // every 10 ms for up to 60 seconds; running out of time is no failure, and the open goes on.
    for (SmartPtr<uZ::ScanPointOctDataBase> db = repository->getSpatialDB();
         db && !db->isStructureLoaded() && !start.isTimeOut(StructureWaitSeconds); db = repository->getSpatialDB())
      yvplatform::Sleep(kStructurePollMilliseconds);
  }
  if (!sameFile(context->getFilePath(), path)) return {};
  if (inHost) {
    // The app manager knows the calling app by its module handle; tests may put a lookup
    // of their own in its place.
    const AppHostLookup lookup = appHostLookup().get();
    SmartPtr<YVAppHost::YVAppHostImpl> host = lookup ? lookup(module) : uZ::appHostImplOf(module.getInstance());
    if (!host) return {};
    // Inside the host the workspace belongs to the app host's records, so the existing object is
    // handed out and ownsContext_ is not set here.
    return host->findWorkspace(context).workspace;
  }
  SmartPtr<YVWorkspaceImpl> impl(new YVWorkspaceImpl(context));
  // Makes the destructor remove the context. It is set just before the guard lets go, so exactly
  // one of the two is responsible for it.
  impl->ownsContext_ = true;
  made.keep();  // the impl removes it from now on
  SmartPtr<YVWorkspace> workspace(new YVWorkspace(impl));
  workspace->init();
  return workspace;
}

// Does nothing on a workspace that is already closed. Both branches detach the observer through
// dropContext; stand-alone, this comes before the context is removed, while the local reference
// keeps it alive.
void YVWorkspace::YVWorkspaceImpl::closeWorkspace() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = getModelContext();
  if (!context) return;
  uZ::AppInterface* app = theMainApp();
  if (app != nullptr && app->getAppType() == uZ::AppInterface::AppTypeHost) {
    // The host closes its current workspace only: never another one in this handle's name.
    if (theModels()->context(uZ::Models::CurrentContext) == context) app->closeWorkspace();
    dropContext();
    return;
  }
  const int id = theModels()->theID(context.get());
  if (id == -1) return;
  dropContext();
  theModels()->rmContext(id);
}

std::vector<SmartPtr<uZ::PtSetObject>> YVWorkspace::YVWorkspaceImpl::scanObjects() const {
  std::vector<SmartPtr<uZ::PtSetObject>> out;
  SmartPtr<uZ::ModelContext> context = getModelContext();
  if (!context) return out;
  uZ::AllocMain lock(true, context);
  SmartPtr<uZ::RootObject> root = context->root();
  if (!root) return out;
  // Collected afresh each time: the tree may have changed since the last call.
  uZ::CreateObjList scans(0, -1);
  root->classTypeVisitor(scans, uZ::PtSetObject::Class(), 1);
  // The static_cast below is valid only for objects of this class or one derived from it, so
  // anything else that was collected is left out. The references let the scans outlive the model
  // lock.
  for (const auto& o : scans.objects())
    if (o->getClassType()->isDerivedFrom(uZ::PtSetObject::Class()))
      out.emplace_back(static_cast<uZ::PtSetObject*>(o.get()));
  return out;
}

int YVWorkspace::YVWorkspaceImpl::getNumScans() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  return static_cast<int>(scanObjects().size());
}

SmartPtr<uZ::PtSetObject> YVWorkspace::YVWorkspaceImpl::findScanObject(int index) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  const std::vector<SmartPtr<uZ::PtSetObject>> scans = scanObjects();
  // With three scans the indexes 0 to 2 are valid, while -1 and 3 give null. An index holds only
  // as long as the tree is unchanged, since the list is rebuilt on each call.
  if (index < 0 || static_cast<std::size_t>(index) >= scans.size()) return {};
  return scans[static_cast<std::size_t>(index)];
}

SmartPtr<uZ::PtSetObject> YVWorkspace::YVWorkspaceImpl::findScanObject(const String& name) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = getModelContext();
  if (!context) return {};
  // This takes and releases the model lock by itself. The names are compared under a second lock,
  // on objects that the references in the list keep alive.
  const std::vector<SmartPtr<uZ::PtSetObject>> scans = scanObjects();
  uZ::AllocMain lock(true, context);  // names are read under the lock
  for (const auto& scan : scans)
    if (scan->getName().compareEquality(name)) return scan;
  return {};
}

bool YVWorkspace::YVWorkspaceImpl::hasSpatialDatabase() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = getModelContext();
  SmartPtr<uZ::ScanDataRepository> repository = context ? context->getScanDataRepository() : nullptr;
  return repository && repository->getSpatialDB();
}

// A closed workspace gives a default object. An open one without a root gives an object around
// null that still refers to this workspace.
YVObject YVWorkspace::YVWorkspaceImpl::getRootObject() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = getModelContext();
  if (!context) return YVObject();
  uZ::AllocMain lock(true, context);
  SmartPtr<uZ::RootObject> root = context->root();
  return YVObject(YVAttrContainer::YVAttrContainerImpl(root.get(), SmartPtr<YVWorkspaceImpl>(this)));
}

// A closed workspace leaves the array as it was, while an empty selection resizes it to zero.
void YVWorkspace::YVWorkspaceImpl::getSelectedObjects(YVArray<YVObject>& out) const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = getModelContext();
  if (!context) return;
  std::vector<YVObject> selected;
  {
    uZ::AllocMain lock(true, context);
    SmartPtr<uZ::RootObject> root = context->root();
    SmartPtr<YVWorkspaceImpl> self(const_cast<YVWorkspaceImpl*>(this));
    const uZ::SelectionList* list = root ? &root->getSelectionList() : nullptr;
    for (std::size_t i = 0; list && i < list->getNumObjs(); ++i)
      selected.emplace_back(YVAttrContainer::YVAttrContainerImpl(list->getObject(i), self));
  }
  // Through the array's own resize and the elements' assignment: the app's code owns its
  // storage. No model lock while the app's code runs.
  out.resize(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) out[i] = selected[i];
}

YVObject YVWorkspace::YVWorkspaceImpl::getSelectedObject() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  YVArray<YVObject> selected;
  getSelectedObjects(selected);
  if (selected.size() > 0) return selected[0];
  // With nothing selected the answer wraps null but still refers to this workspace.
  return YVObject(YVAttrContainer::YVAttrContainerImpl(nullptr, SmartPtr<YVWorkspaceImpl>(this)));
}

String YVWorkspace::YVWorkspaceImpl::getWorkspacePath() const {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = getModelContext();
  if (!context) return String();
  uZ::AllocMain lock(true, context);
  return context->getFilePath();
}

// Runs a job that selects the points in the box and blocks until it ends. The box job becomes
// input 0 of a new formula, and the selection returned wraps that formula.
SmartPtr<YVPointSelection> YVWorkspace::YVWorkspaceImpl::createSelection(const YVBoundingBoxTemplate<float>& box) {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = getModelContext();
  if (!context) return {};
  uZ::AllocMain lock(true, context);
  SmartPtr<uZ::Path3dSelectionJob> job = uZ::Path3dSelectionJob::create(box);
  SmartPtr<uZ::PtSelectionFormula> formula(new uZ::PtSelectionFormula(CreateNew, nullptr));
  formula->init(CreateNew, nullptr);
  formula->setPermanentInput(0, SmartPtr<uZ::JobObjectInOut>(job.get()), 0);
  SmartPtr<YVPointSelection> selection(
      new YVPointSelection(*new YVPointSelectionImpl(formula, SmartPtr<YVWorkspaceImpl>(this))));
  SmartPtr<uZ::JobManagerInterface> jobs = context->getJobManagerInterface();
  SmartPtr<uZ::JobManagerCompletion> completion =
      jobs ? jobs->getCompletionJobManager() : SmartPtr<uZ::JobManagerCompletion>();
  // Checked before anything is started: without a completion manager no job could run, and the
  // wait below would have nothing to wait for.
  if (!completion) return {};
  lock.release();  // no model lock while the job runs
  completion->startJob(SmartPtr<uZ::JobObjectAttrContainer>(formula.get()), true);
  while (!formula->isRuntimeComplete() && !formula->isAborted()) yvplatform::Sleep(SelectionJobPollMilliseconds);
  // An aborted job selected nothing that an app could rely on.
  if (formula->isAborted()) return {};
  return selection;
}

SmartPtr<YVPointSelection> YVWorkspace::YVWorkspaceImpl::getCurrentSelection() {
  AFX_MAINTAIN_STATE2 state(AfxGetAppModuleState());
  SmartPtr<uZ::ModelContext> context = getModelContext();
  if (!context) return {};
  uZ::AllocMain lock(true, context);
  SmartPtr<uZ::RootObject> root = context->root();
  SmartPtr<uZ::PtSelectionFormula> formula =
      root ? root->getCurrentSelectionFormula() : SmartPtr<uZ::PtSelectionFormula>();
  if (!formula) return {};
  // Gives the model lock up for the rest of the function, so that other threads can take it while
  // this one waits for the formula to become valid.
  uZ::ReleaseAllocMain unlocked(lock);
  SmartPtr<YVPointSelection> selection(
      new YVPointSelection(*new YVPointSelectionImpl(formula, SmartPtr<YVWorkspaceImpl>(this))));
  uZ::Time start;
  start.setToCurrentTime();
  // Looks every 10 ms for up to 5 seconds. Validity is tested before the time, so a formula that
  // is already valid is returned without sleeping.
  while (!formula->isValid(0)) {
    // A selection that never became valid is none an app could read.
    if (start.isTimeOut(CurrentSelectionWaitSeconds)) return {};
    yvplatform::Sleep(CurrentSelectionPollMilliseconds);
  }
  return selection;
}

}  // namespace YV_1_1
