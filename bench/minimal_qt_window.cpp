// The floor of startup_bench: a Qt 6 Widgets program that shows one empty window and
// nothing else. Once its first paint is done it tells its starter the way veilpic and
// veilpeek do, with one byte to the pipe whose write end VEIL_READY_FD names; then it
// runs until it is ended (SIGTERM) or its window is closed.
#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace {

void tellStarter()
{
    const char* value = std::getenv("VEIL_READY_FD");
    if (value == nullptr)
        return;
    const std::string_view digits = value;
    int fd = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    ::unsetenv("VEIL_READY_FD");
    // Only a pipe past the standard streams is the starter's.
    struct stat st {};
    if (error != std::errc() || end != digits.data() + digits.size() || fd <= 2 || ::fstat(fd, &st) != 0 ||
        !S_ISFIFO(st.st_mode))
        return;
    const char byte = 'r';
    (void)!::write(fd, &byte, 1);
    ::close(fd);
}

class EmptyWindow final : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override
    {
        if (told_)
            return;
        told_ = true;
        // After the paint pass, which also puts the pixels on the screen.
        QMetaObject::invokeMethod(this, &tellStarter, Qt::QueuedConnection);
    }

  private:
    bool told_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EmptyWindow window;
    window.resize(640, 480); // about the size of the programs' windows
    window.show();
    return QApplication::exec();
}
