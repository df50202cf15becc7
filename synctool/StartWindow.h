// The start of the sync tool's windows: a full-screen start window painted with a blue
// gradient, the splash picture over it, then the main dialog.
//
// The gradient has 64 colours for v = 252, 248, ..., 0 (colour k has v = 252 - 4k): red, green
// and blue are v times 0.18181818181818182, 0.3846153846153846 and 0.5263157894736842, each
// truncated. Row y of a window h rows high (0 to h, inclusive) gets colour (y * 63) / (h + 1).
#pragma once

#include <QColor>
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <functional>

class QPainter;
class QTimer;

namespace SyncTool {

QColor StartWindowPenColour(int k);
int StartWindowPenForRow(int y, int h);
// The gradient over rows 0 to h (inclusive) of a width, and the program's name in white.
void PaintGradient(QPainter& painter, int width, int h);
void PaintProgramName(QPainter& painter, const QRect& area, int pixelSize, Qt::Alignment alignment);
// The program's icon: the gradient's colours with a "T".
QIcon SyncToolIcon();

// The splash picture: closes after its time (4000 ms) or when the left mouse button is
// released inside it.
class SplashDialog : public QDialog {
    Q_OBJECT
public:
    explicit SplashDialog(int closeAfterMs = 4000, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer_;
};

// The maximised start window. Once shown it runs the splash, then `mainDialog` (modal), and
// closes itself when that returns.
class StartWindow : public QDialog {
    Q_OBJECT
public:
    explicit StartWindow(std::function<void(QWidget* parent)> mainDialog, int splashMs = 4000,
                         QWidget* parent = nullptr);
    // Paints the gradient into the memory picture of the client area.
    void DrawBackground();
    const QPixmap& Background() const { return background_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RunDialogs();

    std::function<void(QWidget*)> mainDialog_;
    int splashMs_;
    bool started_ = false;
    QPixmap background_;
};

} // namespace SyncTool
