// render WORKSPACE -o IMAGE [--size WxH] [--camera ...]: the workspace in an off-screen 3D
// view of the host, with what the active apps draw in it, written as PNG, JPEG or BMP.
// The view opens as any view of the host does: the apps hear of it and add their drawables
// before the picture is taken; it closes again at the end of the command.
#include <CLI/CLI.hpp>
#include <exception>
#include <memory>
#include <regex>

#include "commandline.h"
#include "files.h"
#include "host.h"
#include "hosterror.h"
#include "names.h"
#include "scans.h"
#include "terminal.h"
#include "uz3d/base3dviewer.h"
#include "uz3d/camera.h"
#include "uz3d/glcontext.h"
#include "uz3d/oglviewer.h"
#include "uz3d/pointload.h"
#include "uzlib/progressbar.h"
#include "viewcamera.h"

namespace yvhost {
namespace {

// The size used without --size; the option callback also writes it out as the text "800x600" for
// messages.
constexpr int kDefaultWidth = 800, kDefaultHeight = 600;
// How long each active app may take to answer the new view before the picture is taken.
constexpr unsigned kAppAnswerMilliseconds = 10000;

// What the command line gave. size and camera keep the text as typed, for messages; width, height
// and aim hold the same choices parsed, filled in by the option checks before the command runs.
struct RenderOptions {
  std::string workspace;
  std::string output;
  std::string size;
  std::string camera = "overview";
  int width = kDefaultWidth, height = kDefaultHeight;
  // Checks run on given values only, so without --camera this keeps its default-made value, which
  // has to mean the same view as the text "overview".
  CameraChoice aim;
};

// The host's off-screen view of its workspace, closed again when it goes (on the UI
// thread, where it opened: the apps hear of both there).
class HostView {
 public:
  // Opens the view on the UI thread and either leaves a viewer with a working OpenGL view or
  // throws, so ogl() and close() need no null checks afterwards.
  HostView(Host& host, int width, int height) : host_(host) {
    host_.onUi([&] {
      viewer_ = SmartPtr<uZ3d::Base3dViewer>(
          host_.application().createView3dOffscreen({width, height}, SmartPtr<uZ::Object>(), {}, false));
    });
    // A constructor that throws gets no destructor call, so a viewer that came without its OpenGL
    // view is closed here, before the throw below.
    if (viewer_ && !viewer_->getOglViewer()) close();
    if (!viewer_ || !viewer_->getOglViewer())
      throw HostError("cannot make an off-screen view of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels: OpenGL could not set it up.");
  }
  ~HostView() { close(); }
  HostView(const HostView&) = delete;
  HostView& operator=(const HostView&) = delete;
  uZ3d::OglViewer& ogl() const { return *viewer_->getOglViewer(); }

 private:
  // Runs from the destructor, perhaps while another exception is on its way out. An exception that
  // left here would end the program, so a failure is only reported at the terminal.
  void close() noexcept {
    try {
      host_.onUi([this] { viewer_->closeWindow(); });
    } catch (const std::exception& e) {
      host_.terminal().error(std::string("closing the view failed: ") + e.what());
    }
  }

  // Held by reference: the host must outlive the view, since closing goes through its UI thread.
  Host& host_;
  SmartPtr<uZ3d::Base3dViewer> viewer_;
};

// Each scan's box goes into the scene's box, but only a scan with a point set adds a scanner
// position. Without scans the list of scanners stays empty, which leaves the scanner camera
// nowhere to stand.
SceneExtent extentOf(const SmartPtr<uZ::ModelContext>& context) {
  SceneExtent scene;
  for (const SmartPtr<uZ::PtSetObject>& scan : scansOf(context)) {
    scene.box.add(factsOf(*scan).box);
    if (SmartPtr<uZ::PointSet> set = scan->getPointSet()) scene.scanners.push_back(set->getTransformation());
  }
  return scene;
}

// Puts the camera at a, given in global coordinates. The root draws relative to its origin offset,
// so the offset is taken off the eye; the directions are free of position and stay as they are.
void aim(uZ3d::OglViewer& ogl, const CameraAim& a, double aspect) {
  uZ3d::_3Root* root = ogl.getRoot();
  SmartPtr<uZ3d::Camera> camera = root ? root->getCamera() : SmartPtr<uZ3d::Camera>();
  if (!camera) throw HostError("the view has no camera.");
  const Vec3d<double> offset = root->getOriginOffset();
  uZ3d::AllocCamera lock(camera.get());
  // Subtract in double, then narrow: near 500000 a float steps by 0.03125, so an eye at 500010.26
  // would be rounded, while 10.26 after an offset of 500000 keeps its fine digits.
  camera->setCamPos({float(a.eye.x - offset.x), float(a.eye.y - offset.y), float(a.eye.z - offset.z)});
  camera->setCamDir({float(a.direction.x), float(a.direction.y), float(a.direction.z)},
                    {float(a.up.x), float(a.up.y), float(a.up.z)});
  camera->setAspectRatio(aspect);
  camera->setOutOfDate();
}

// Blocks until the workspace's points are loaded, so that the picture does not miss some. Without
// a workspace or a load handler there is nothing to wait for.
void waitForPoints(Host& host) {
  SmartPtr<uZ::ModelContext> context = host.application().workspace();
  if (SmartPtr<uZ::PointLoadHandler> loader = context ? context->getPointLoadHandler() : nullptr)
    uZ3d::PointLoadDoneHandler(*loader).waitForLoadingDone(0xFFFFFFFFul, 0);
}

// Needs size to be filled in, as the option callback does even without --size. A side equal to the
// limit passes; a larger one is a usage error with its own exit code.
void checkSize(const RenderOptions& o) {
  const int limit = uZ3d::GlContext::maxViewSize();
  if (limit == 0) throw HostError("cannot render: OpenGL (EGL) cannot make a context on this machine.");
  if (o.width > limit || o.height > limit)
    throw HostError("the size " + o.size + " is larger than the renderer draws (at most " + std::to_string(limit) +
                        " pixels a side).",
                    kExitUsage);
}

// The order matters: files and size are checked before the host comes up, the workspace is open
// before the view, and points and apps are waited for before the camera is aimed and the picture
// taken. The view closes on each way out, also when a step throws.
void runRender(Session& session, const RenderOptions& o) {
  requireReadableFile(o.workspace, "render the workspace");
  requireWritableFile(o.output, "write the image");
  checkSize(o);
  Host& host = session.host();
  host.openWorkspace(o.workspace);
  uZ::ProgressBar progress(String(L"Rendering ") + String::fromUTF8(o.output), 0);
  HostView view(host, o.width, o.height);
  waitForPoints(host);
  // A slow app is no failure: the wait ends after the limit, the log notes it, and the picture is
  // still made.
  if (!host.apps().waitForApps(kAppAnswerMilliseconds))
    host.log().line("info", "render: an app did not answer the new view in time; the picture is taken without it.");
  // The cast comes before the division: 800 x 600 gives 1.333, where whole numbers would give 1.
  const double aspect = double(o.width) / o.height;
  // The extent is read only now, with the workspace open; an empty result is the scanner camera
  // without a scanner position.
  const std::optional<CameraAim> camera = aimCamera(o.aim, extentOf(host.application().workspace()), aspect,
                                                    view.ogl().getRoot()->getCamera()->getFieldOfView());
  if (!camera) throw HostError("cannot stand at a scanner: the workspace " + o.workspace + " has no scan.");
  aim(view.ogl(), *camera, aspect);
  SmartPtr<uZ3d::Image> image = view.ogl().renderToImage(false, true, true);
  if (!image) throw HostError("cannot render the workspace " + o.workspace + ": the view drew nothing.");
  if (!image->save(String::fromUTF8(absolutePath(o.output))))
    throw HostError("cannot write the image " + o.output + ".");
  session.terminal().print("Rendered " + o.workspace + " (" + std::to_string(o.width) + " x " +
                           std::to_string(o.height) + ", camera " + o.camera + ") into " + o.output + ".");
}

// CLI11 checks: an empty text means the value is good.
std::string checkImageName(const std::string& path) {
  if (!imageFormatOf(path).empty()) return {};
  return path + " does not end in .png, .jpg or .bmp";
}

}  // namespace

// The options live in a shared pointer, because the checks fill them during parsing and the chosen
// action reads them after this function has returned.
void addRenderCommand(CLI::App& cli, Action& chosen) {
  auto o = std::make_shared<RenderOptions>();
  CLI::App* sub = cli.add_subcommand(
      "render", "Renders the workspace in an off-screen 3D view, with what the active apps draw, into an image");
  sub->add_option("WORKSPACE", o->workspace, "The workspace file (e.g. site.yvws)")->required();
  sub->add_option("-o,--output", o->output,
                  "The image to write; its extension chooses PNG, JPEG or BMP (e.g. -o view.png)")
      ->required()
      ->check(CLI::Validator(checkImageName, "IMAGE"));
  sub->add_option("--size", o->size, "Width x height in pixels (default 800x600, e.g. --size 1024x768)")
      ->check(CLI::Validator(
          [o](const std::string& text) -> std::string {
            // The whole text must match, and each side is 1 to 999999 without a leading zero, so
            // stoi cannot overflow. "1024x768" gives 1024 and 768; "0x600" and "800x" are refused.
            std::smatch m;
            if (!std::regex_match(text, m, std::regex("([1-9][0-9]{0,5})x([1-9][0-9]{0,5})")))
              return text + " is not WIDTHxHEIGHT in pixels, e.g. 800x600";
            o->width = std::stoi(m[1]);
            o->height = std::stoi(m[2]);
            return {};
          },
          "WxH"));
  sub->add_option("--camera", o->camera,
                  "overview (default: the whole bounding box from above a corner), top, scanner (at the first "
                  "scan's position, along its x axis), or EX,EY,EZ:TX,TY,TZ[:UX,UY,UZ] (eye, target and up "
                  "direction in global metres, e.g. --camera 0,-20,5:0,0,0)")
      ->check(CLI::Validator(
          [o](const std::string& text) -> std::string {
            // The reason from parseCamera becomes the message of the check; aim changes only when
            // the text parses.
            std::string why;
            const std::optional<CameraChoice> choice = parseCamera(text, &why);
            if (!choice) return why;
            o->aim = *choice;
            return {};
          },
          "CAMERA"));
  sub->footer(
      "Examples:\n  yvhost render site.yvws -o view.png\n  yvhost render site.yvws -o top.jpg --size 1024x768 "
      "--camera top\n  yvhost render site.yvws -o look.bmp --camera 0,-20,5:0,0,0");
  sub->callback([o, &chosen] {
    // Done after parsing, so that messages can name the size also when the default stands.
    if (o->size.empty()) o->size = std::to_string(o->width) + "x" + std::to_string(o->height);
    chosen = [o](Session& s) { runRender(s, *o); };
  });
}

}  // namespace yvhost
