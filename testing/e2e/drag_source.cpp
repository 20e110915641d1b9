// A drag source for the end-to-end test: xdotool can move the pointer and press its
// button but cannot offer anything to drop, so this small window does, through the
// display's own drag-and-drop protocol, the way a file manager would.
// Usage: veil_drag_source X Y (--file PATH | --text TEXT)
// It shows a small window at X, Y (screen coordinates); pressing the mouse button on
// it starts a drag of the file (as a local-file address) or of the text. When the
// button is released it prints "accepted" or "refused": what the window under the
// pointer last said it would do with the drop.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <utility>

namespace {

class Source final : public QWidget {
  public:
    Source(bool isFile, QString payload) : isFile_(isFile), payload_(std::move(payload))
    {
        // A title the test finds the window by, and a plain colour it can see.
        setWindowTitle(QStringLiteral("veil drag source"));
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0x2e, 0x8b, 0x57));
        setPalette(palette);
        setAutoFillBackground(true);
        setFixedSize(120, 80);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* data = new QMimeData;
        if (isFile_)
            data->setUrls({QUrl::fromLocalFile(payload_)});
        else
            data->setText(payload_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // Runs until the button is released: the test moves the pointer meanwhile.
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        // What the target last said it would do with a drop there.
        std::printf("%s\n", done != Qt::IgnoreAction ? "accepted" : "refused");
        std::fflush(stdout);
        // The target reads the dragged data only after the drop: this program has to
        // stay to hand it over, so it leaves when the test ends it, or after a while.
        QTimer::singleShot(std::chrono::seconds(30), qApp, &QCoreApplication::quit);
    }

  private:
    bool isFile_;
    QString payload_; // the file's path or the text
};

int usage()
{
    std::fprintf(stderr, "usage: veil_drag_source X Y (--file PATH | --text TEXT)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5)
        return usage();
    bool xOk = false;
    bool yOk = false;
    const int x = args[1].toInt(&xOk);
    const int y = args[2].toInt(&yOk);
    if (!xOk || !yOk || (args[3] != "--file" && args[3] != "--text"))
        return usage();
    Source source(args[3] == "--file", args[4]);
    // No window manager places it on the test display: it stands where it is put.
    source.move(x, y);
    source.show();
    return QApplication::exec();
}
