/*
 * Paints the gradient and runs the opening sequence. The first show of StartWindow queues
 * RunDialogs, which runs the splash, then the given main dialog function, and accepts the window
 * to end its exec(). The splash paints its gradient afresh at each paint event, while the start
 * window draws it into background_ and only copies that picture when painting.
 */
#include "synctool/StartWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace SyncTool {

QColor StartWindowPenColour(int k)
{
    // k = 0 gives v = 252 and the colour (45, 96, 132), k = 63 gives black. From 64 on v is
    // negative and the colour is no longer valid.
    const int v = 252 - 4 * k;
    return QColor(static_cast<int>(v * 0.18181818181818182), static_cast<int>(v * 0.3846153846153846),
                  static_cast<int>(v * 0.5263157894736842));
}

int StartWindowPenForRow(int y, int h)
{
    // Dividing by h + 1 allows h = 0 and keeps the result below 63 for rows 0 to h: with h = 239
    // the last row gets 15057 / 240 = 62.
    return (y * 63) / (h + 1);
}

QIcon SyncToolIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(StartWindowPenColour(20));
    QPainter p(&pixmap);
    p.setPen(Qt::white);
    QFont f("Arial");
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, "T");
    // The painter has to let go of the pixmap before it is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

SplashDialog::SplashDialog(int closeAfterMs, QWidget* parent) : QDialog(parent), timer_(new QTimer(this))
{
    setObjectName("dialog130");
    setWindowTitle("Setup");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(400, 240);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QDialog::accept);
    timer_->start(closeAfterMs);
}

void SplashDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        // Otherwise the timer could still fire and accept the dialog a second time.
        timer_->stop();
        accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}

void PaintGradient(QPainter& p, int width, int h)
{
    for (int y = 0; y <= h; ++y) {
        p.setPen(QPen(StartWindowPenColour(StartWindowPenForRow(y, h)), 1));
        p.drawLine(0, y, width, y);
    }
}

void PaintProgramName(QPainter& p, const QRect& area, int pixelSize, Qt::Alignment alignment)
{
    QFont f("Arial");
    f.setPixelSize(pixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(area, static_cast<int>(alignment), "Tarvix Sync Tool");
}

void SplashDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // PaintGradient includes row h, so a splash 240 high passes 239.
    PaintGradient(p, width(), height() - 1);
    PaintProgramName(p, rect(), 32, Qt::AlignCenter);
}

StartWindow::StartWindow(std::function<void(QWidget*)> mainDialog, int splashMs, QWidget* parent)
    : QDialog(parent), mainDialog_(std::move(mainDialog)), splashMs_(splashMs)
{
    setObjectName("dialog129");
    setWindowTitle("Setup");
    setWindowIcon(SyncToolIcon());
    setWindowState(Qt::WindowMaximized);
}

void StartWindow::DrawBackground()
{
    const int w = width();
    const int h = height();
    // A pixmap of height 0 is null and cannot be painted on.
    background_ = QPixmap(w, h > 0 ? h : 1);
    QPainter p(&background_);
    PaintGradient(p, w, h);
}

void StartWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    DrawBackground();
}

void StartWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, background_);
}

void StartWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown again after being hidden; the sequence must run only once.
    if (started_)
        return;
    started_ = true;
    // The dialogs run once the window is on the screen.
    QTimer::singleShot(0, this, [this] { RunDialogs(); });
}

void StartWindow::RunDialogs()
{
    DrawBackground();
    update();
    {
        // The inner block destroys the splash before the main dialog opens.
        SplashDialog splash(splashMs_, this);
        splash.exec();
    }
    if (mainDialog_)
        mainDialog_(this);
    accept();
}

} // namespace SyncTool
