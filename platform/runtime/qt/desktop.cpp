// The desktop runtime of this build: Qt Widgets.
#include "platform/runtime/desktop.h"

#include "platform/files/files.h"
#include "platform/runtime/qt/qt_runtime.h"
#include "platform/text/text.h"

#include <QApplication>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace veil::platform {

namespace {

// Reading the system's font configuration (every configuration file, then every font
// folder's cache) is a good share of a start, and connecting to the display needs none
// of it: it is read on another thread meanwhile. Qt's own FcInit then finds it read.
// FcInit is looked up in the process rather than linked: it is the library Qt loaded,
// and where Qt uses none there is nothing to read. The thread must not touch Qt, which
// takes the first thread that does for its main thread.
class FontConfigWarmUp {
  public:
    FontConfigWarmUp()
    {
        using Init = int (*)();
        const auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"));
        if (init == nullptr)
            return;
        try {
            thread_ = std::thread(init);
        } catch (const std::system_error&) {
            // No thread to spare: Qt reads it when it first needs a font.
        }
    }
    ~FontConfigWarmUp() { finish(); }
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;
    // Before anything asks for a font: two readers at once would both do the work.
    void finish()
    {
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::thread thread_;
};

// `name` inside the absolute folder `folder`, without the "." segments and doubled
// separators a shell leaves ("./photo.jpg"). ".." stays: the folder before it may be a
// link, and only the system knows where it leads.
std::string absoluteIn(const std::string& folder, const std::string& name)
{
    std::string out = folder;
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t end = name.find('/', at);
        if (end == std::string::npos)
            end = name.size();
        const std::string_view segment = std::string_view(name).substr(at, end - at);
        if (!segment.empty() && segment != ".") {
            if (!out.ends_with('/'))
                out += '/';
            out += segment;
        }
        at = end + 1;
    }
    // A name that ends in a separator names a folder: it keeps it.
    if (name.ends_with('/') && !out.ends_with('/'))
        out += '/';
    return out;
}

// The Qt runtime with the application object it stands on, which goes after it.
class OwningRuntime final : public Runtime {
  public:
    explicit OwningRuntime(const char* programName) : programName_(programName ? programName : "")
    {
        FontConfigWarmUp fonts;
        // Qt takes its own options (-platform, -style, -plugin, ...) out of the arguments
        // it is given and acts on them: "veilpic -platform x.bmp" would end the program.
        // It gets the program's name alone, which names the windows' class.
        argv_[0] = programName_.data();
        toolkit_ = std::make_unique<QApplication>(argc_, argv_);
        runtime_ = std::make_unique<QtRuntime>();
        fonts.finish();
    }
    ~OwningRuntime() override
    {
        runtime_.reset();
        toolkit_.reset();
    }
    Window& createWindow(const WindowSpec& design) override { return runtime_->createWindow(design); }
    void open(Window& window) override { runtime_->open(window); }
    int run(Window& main) override { return runtime_->run(main); }
    void showModal(Window& owner, const WindowSpec& design, const std::function<void(Window&)>& bind) override
    {
        runtime_->showModal(owner, design, bind);
    }
    std::optional<Text> openFileDialog(Window& owner, const Text& title, const Text& filter) override
    {
        return runtime_->openFileDialog(owner, title, filter);
    }
    std::optional<Text> saveFileDialog(Window& owner, const Text& title, const Text& filter) override
    {
        return runtime_->saveFileDialog(owner, title, filter);
    }
    Answer messageBox(Window& owner, const Text& text, const Text& title, Buttons buttons) override
    {
        return runtime_->messageBox(owner, text, title, buttons);
    }
    std::optional<Text> passwordDialog(Window& owner, const Text& prompt, const Text& title) override
    {
        return runtime_->passwordDialog(owner, prompt, title);
    }
    void setTrayIcon(Window& owner, const Bytes& icon, const Text& tip) override
    {
        runtime_->setTrayIcon(owner, icon, tip);
    }
    bool trayAvailable() const override { return runtime_->trayAvailable(); }
    void playSound(const Bytes& wav) override { runtime_->playSound(wav); }
    void setWaitCursor(bool on) override { runtime_->setWaitCursor(on); }
    void openUrl(const Text& address) override { runtime_->openUrl(address); }
    bool startProgram(const Text& path) override { return runtime_->startProgram(path); }
    Text programDirectory() const override { return runtime_->programDirectory(); }
    void setDialogFolder(const Text& folder) override { runtime_->setDialogFolder(folder); }
    Text dialogFolder() const override { return runtime_->dialogFolder(); }

  private:
    // QApplication keeps references to these for its whole life.
    std::string programName_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> toolkit_;
    std::unique_ptr<QtRuntime> runtime_;
};

} // namespace

std::vector<Text> commandLineFiles(int argc, char** argv)
{
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    std::vector<Text> files;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i] != nullptr ? argv[i] : "";
        // Relative to the folder the program was started in, which the runtime leaves
        // for the program's own. Where that folder is gone, no file can lie in it: the
        // name is taken as empty, which nothing opens, rather than as one in the
        // program's folder.
        if (!name.empty() && name.front() != '/')
            name = error ? std::string() : absoluteIn(current.string(), name);
        files.push_back(text::fromUtf8Replacing(name));
    }
    return files;
}

std::unique_ptr<Runtime> makeDesktopRuntime(const char* programName)
{
    auto runtime = std::make_unique<OwningRuntime>(programName);
    // Relative names (the hand-off file among them) are the program directory's.
    std::error_code error;
    std::filesystem::current_path(std::filesystem::path(text::toUtf8(runtime->programDirectory())), error);
    return runtime;
}

} // namespace veil::platform
