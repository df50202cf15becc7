/*
 * Shows the sync tool's questions, notices and progress on Qt widgets. A modal call builds its
 * dialog on the stack and blocks in exec; the answer comes back as the dialog code or through a
 * pointer to a variable of the caller. The progress and wait windows live in members from their
 * open call to their close call, and are painted by hand because the work in between does not
 * return to the event loop. Text crosses between UTF-8 strings and QString in two helpers, and one
 * replaceable function pointer opens the link of a link notice.
 */
#include "synctool/QtSyncUi.h"

#include "synctool/DibBitmap.h"
#include "synctool/FolderBrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace SyncTool {

QString ToQt(const std::string& utf8)
{
    // The length is passed along, so the text does not end at an embedded zero byte.
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}

std::string FromQt(const QString& text)
{
    // Held in a local because constData points into it.
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QImage DibToImage(const DibBitmap& bitmap)
{
    if (!bitmap.IsLoaded())
        return QImage();
    // Format_RGB32 ignores alpha, so the three colour bytes are all that is needed per pixel.
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const DibRgb c = bitmap.PixelAt(x, y);
            image.setPixel(x, y, qRgb(c.red, c.green, c.blue));
        }
    return image;
}

namespace {

void DesktopOpen(const std::string& link)
{
    QDesktopServices::openUrl(QUrl(ToQt(link)));
}
// Not null at any time, since SetLinkOpener puts the default back for null; callers use it
// untested.
LinkOpener g_linkOpener = &DesktopOpen;

QLabel* MakeText(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Keeps Qt from detecting markup: a text containing "<b>" is shown literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// A row of buttons, right-aligned.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    // Has no parent yet; the addLayout call of the dialog takes ownership of it.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}

void CentreOn(QWidget* window, QWidget* parent)
{
    // Sizes the window first, because the position is computed from its size. With the parent's
    // centre at (500, 400) and a 320 x 100 window, whose own centre is (159, 49), the window moves
    // to (341, 351).
    window->adjustSize();
    QRect area;
    if (parent)
        area = parent->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        window->move(area.center() - window->rect().center());
}

void RepaintNow(QWidget* window)
{
    // repaint draws at once, and the event pass lets the window system's pending events through.
    // User input is left queued, so a click cannot start something new in the middle of the
    // running operation.
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void SetLinkOpener(LinkOpener opener)
{
    g_linkOpener = opener ? opener : &DesktopOpen;
}

ConnectDeviceNotice::ConnectDeviceNotice(QWidget* parent) : QDialog(parent)
{
    setObjectName("dialog149");
    auto* caption = MakeText(this, "text1038", QString::fromUtf8(SyncUiTexts::ConnectCaption));
    QFont bold("Arial");
    bold.setPixelSize(18);
    bold.setWeight(QFont::Bold);
    caption->setFont(bold);
    auto* text1 = MakeText(this, "text1", QString::fromUtf8(SyncUiTexts::ConnectText1));
    auto* text2 = MakeText(this, "text2", QString::fromUtf8(SyncUiTexts::ConnectText2));
    auto* go = MakeButton(this, "buttonOK", "Fortfahren");
    go->setDefault(true);
    connect(go, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(text1);
    layout->addWidget(text2);
    layout->addLayout(ButtonRow({go}));
}

// result is borrowed: it must outlive the dialog, and may be null.
DeviceNotFoundDialog::DeviceNotFoundDialog(int* result, QWidget* parent) : QDialog(parent), result_(result)
{
    setObjectName("dialog135");
    auto* text = MakeText(this, "text1045", QString::fromUtf8(SyncUiTexts::DeviceNotFoundText));
    auto* browse = MakeButton(this, "buttonBrowse", QString::fromUtf8("Durchsuchen..."));
    auto* cancel = MakeButton(this, "buttonCancel", "Abbrechen");
    auto* retry = MakeButton(this, "buttonRetry", "Wiederholen");
    // Browse and retry both end in accept, so the dialog code cannot tell them apart; only the
    // number can. It is written before accept, so it is in place when exec returns.
    connect(browse, &QPushButton::clicked, this, [this] {
        if (result_)
            *result_ = 1;
        QDialog::accept();
    });
    connect(retry, &QPushButton::clicked, this, [this] {
        if (result_)
            *result_ = 3;
        QDialog::accept();
    });
    // Goes to the override, which Qt also calls for Escape and for closing the window, so each of
    // these ways out stores 2.
    connect(cancel, &QPushButton::clicked, this, &DeviceNotFoundDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(ButtonRow({browse, retry, cancel}));
}

void DeviceNotFoundDialog::reject()
{
    if (result_)
        *result_ = 2;
    QDialog::reject();
}

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("dialog136");
    setModal(false);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("progress1013");
    // Holds until setRange is called.
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    text_ = MakeText(this, "text1014", QString::fromUtf8(SyncUiTexts::ProgressDefaultText));
    text_->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
}

void ProgressDialog::setRange(int range)
{
    // A range of 0 makes minimum and maximum equal, which Qt shows as a busy indicator. Nothing is
    // repainted here; the next position or text does that.
    bar_->setRange(0, range);
}

void ProgressDialog::setPos(int pos)
{
    // QProgressBar ignores values outside its range: with a range of 50, position 51 leaves the
    // bar where it was.
    bar_->setValue(pos);
    RepaintNow(this);
}

void ProgressDialog::setText(const QString& text)
{
    text_->setText(text);
    RepaintNow(this);
}

WaitDialog::WaitDialog(const QString& text, QWidget* parent) : QDialog(parent)
{
    setObjectName("dialog137");
    // Modeless, so show returns at once and the caller goes on working while the text stands.
    setModal(false);
    text_ = MakeText(this, "text1065", QString());
    if (!text.isEmpty())
        text_->setText(text);
    text_->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
}

YesNoDialog::YesNoDialog(bool uninstall, const std::string& text, QWidget* parent) : QDialog(parent)
{
    setObjectName("dialog138");
    auto* label = MakeText(this, "text1044", ToQt(SyncUi::QuestionText(uninstall, text)));
    auto* yes = MakeButton(this, "buttonYes", "Ja");
    auto* no = MakeButton(this, "buttonNo", "Nein");
    // Enter therefore answers yes, while Escape rejects and counts as no.
    yes->setDefault(true);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(ButtonRow({yes, no}));
}

NoticeDialog::NoticeDialog(const std::string& text, QWidget* parent) : QDialog(parent)
{
    setObjectName("dialog139");
    auto* label = MakeText(this, "text1015", ToQt(text));
    auto* ok = MakeButton(this, "buttonOK", "OK");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(ButtonRow({ok}));
}

// names and result stay the caller's and must outlive the dialog; both may be null. The combo box
// holds its own converted copies of the names, and the answer is text rather than an index, so
// equal names cannot be told apart.
MapChoiceDialog::MapChoiceDialog(const std::vector<std::string>* names, std::string* result, QWidget* parent)
    : QDialog(parent), names_(names), result_(result)
{
    setObjectName("dialog148");
    combo_ = new QComboBox(this);
    combo_->setObjectName("combo1021");
    combo_->clear();
    if (names_)
        for (const std::string& name : *names_)
            combo_->addItem(ToQt(name));
    // Preselects the first name, so OK works without touching the list.
    if (combo_->count() > 0)
        combo_->setCurrentIndex(0);
    auto* ok = MakeButton(this, "buttonOK", "OK");
    auto* cancel = MakeButton(this, "buttonCancel", "Abbrechen");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &MapChoiceDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &MapChoiceDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(combo_);
    layout->addLayout(ButtonRow({ok, cancel}));
}

void MapChoiceDialog::accept()
{
    // The text is empty when the list has no entries, so OK then only shows the notice and the
    // dialog can be left by cancelling alone.
    const std::string chosen = FromQt(combo_->currentText());
    // Stored before the check, so a refused choice leaves an empty result behind until the next OK
    // or cancel.
    if (result_)
        *result_ = chosen;
    if (chosen.empty()) {
        CurrentSyncUi().ShowNotice(SyncUiTexts::ChooseMapNotice);
        return;
    }
    QDialog::accept();
}

void MapChoiceDialog::reject()
{
    if (result_)
        result_->clear();
    QDialog::reject();
}

// link is copied into the dialog because the button's handler uses it after the constructor has
// returned.
LinkNoticeDialog::LinkNoticeDialog(const std::string& text, const std::string& buttonCaption, const std::string& link,
                                   QWidget* parent)
    : QDialog(parent), link_(link)
{
    setObjectName("dialog155");
    auto* label = MakeText(this, "text1015", ToQt(text));
    auto* open = MakeButton(this, "button1036", ToQt(buttonCaption));
    auto* done = MakeButton(this, "buttonOK", "Fertig");
    done->setDefault(true);
    // Leaves the dialog open, so the link can be opened repeatedly; the count rises before the
    // opener runs, whatever comes of it.
    connect(open, &QPushButton::clicked, this, [this] {
        ++opened_;
        g_linkOpener(link_);
    });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(ButtonRow({open, done}));
}

HelpDialog::HelpDialog(const std::string& url, QWidget* parent) : QDialog(parent)
{
    setObjectName("dialog159");
    setWindowTitle(QString::fromUtf8(SyncUiTexts::HelpTitle));
    setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    setSizeGripEnabled(true);
    setMinimumSize(600, 400);
    view_ = new QTextBrowser(this);
    view_->setObjectName("htmlView");
    // Links clicked in the view go to the desktop through Qt itself, not through g_linkOpener.
    view_->setOpenExternalLinks(true);
    close_ = MakeButton(this, "buttonClose", "Schliessen");
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    const QUrl page(ToQt(url));
    // Local files and addresses without a scheme are loaded into the view. QTextBrowser does not
    // fetch web pages, so any other address is shown as a link to click; escaping keeps characters
    // such as & and quotes from breaking the markup.
    if (page.isLocalFile() || page.isRelative())
        view_->setSource(page);
    else
        view_->setHtml(QString("<p><a href=\"%1\">%1</a></p>").arg(page.toString().toHtmlEscaped()));
    resize(600, 400);
    // A hidden window gets its resize event only when it is shown, so the controls are placed once
    // by hand.
    applyLayout();
    if (parent)
        CentreOn(this, parent);
}

// Places both controls by hand, as this dialog has no layout object. A QRect built from two points
// includes both, hence the extra - 1. At 600 x 400 the view spans (2, 2) to (597, 362); mid is
// 299, so the button spans x 224 to 373 and y 367 to 397, which is 150 x 31.
void HelpDialog::applyLayout()
{
    const int w = width();
    const int h = height();
    view_->setGeometry(QRect(QPoint(2, 2), QPoint(w - 2 - 1, h - 37 - 1)));
    const int mid = (w - 2) / 2;
    close_->setGeometry(QRect(QPoint(mid - 75, h - 33), QPoint(mid + 75 - 1, h - 2 - 1)));
}

void HelpDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Reads the new size, and needs view_ and close_ to exist already.
    applyLayout();
}

// The parent may be null and is not owned; it is handed to each dialog.
QtSyncUi::QtSyncUi(QWidget* parent) : parent_(parent) {}
QtSyncUi::~QtSyncUi() = default;

void QtSyncUi::ShowNotice(const std::string& text)
{
    NoticeDialog dialog(text, parent_);
    dialog.exec();
}

void QtSyncUi::ShowMessageBox(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), ToQt(text), QMessageBox::Ok, parent_);
    box.exec();
}

void QtSyncUi::ShowLinkNotice(const std::string& text, const std::string& buttonCaption, const std::string& link)
{
    LinkNoticeDialog dialog(text, buttonCaption, link, parent_);
    dialog.exec();
}

void QtSyncUi::ShowConnectNotice()
{
    ConnectDeviceNotice dialog(parent_);
    dialog.exec();
}

bool QtSyncUi::AskYesNo(bool uninstall, const std::string& text)
{
    YesNoDialog dialog(uninstall, text, parent_);
    // Any way out other than the yes button, Escape included, counts as no.
    return dialog.exec() == QDialog::Accepted;
}

DeviceNotFound QtSyncUi::AskDeviceNotFound()
{
    // Starts as cancel, so the answer is cancel unless a button stores something else.
    int result = 2;
    DeviceNotFoundDialog dialog(&result, parent_);
    dialog.exec();
    return result == 1 ? DeviceNotFound::Browse : result == 3 ? DeviceNotFound::Retry : DeviceNotFound::Cancel;
}

std::string QtSyncUi::ChooseMap(const std::vector<std::string>& names)
{
    std::string result;
    MapChoiceDialog dialog(&names, &result, parent_);
    // The dialog refuses to accept an empty name, so an empty return means that the user
    // cancelled.
    if (dialog.exec() != QDialog::Accepted)
        return "";
    return result;
}

std::string QtSyncUi::BrowseForFolder(const std::string& prompt)
{
    QFileDialog dialog(parent_);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Uses Qt's own dialog, where the prompt takes the place of the "Look in" label.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::LookIn, ToQt(prompt.empty() ? SyncUiTexts::BrowseDefaultPrompt : prompt));
    if (!browseTitle_.empty())
        dialog.setWindowTitle(ToQt(browseTitle_));
    // When this comes out empty, the dialog keeps Qt's own starting folder.
    const std::string initial = CleanInitialFolder(initialFolder_);
    if (!initial.empty())
        dialog.setDirectory(ToQt(initial));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return "error";
    return FolderChoiceResult(FromQt(dialog.selectedFiles().front()));
}

void QtSyncUi::ShowHelp(const std::string& url)
{
    HelpDialog dialog(url, parent_);
    dialog.exec();
}

void QtSyncUi::ProgressOpen(int range)
{
    // Opening again replaces and destroys an earlier window. The window has a Qt parent as well as
    // this owner, so it must be closed before the parent is destroyed.
    progress_ = std::make_unique<ProgressDialog>(parent_);
    progress_->setRange(range);
    CentreOn(progress_.get(), parent_);
    progress_->show();
    // Without this the window could stay blank, as the caller starts working right after.
    RepaintNow(progress_.get());
}

void QtSyncUi::ProgressSetPos(int pos)
{
    // Updates without an open window are ignored, so callers need not track whether one is shown.
    if (progress_)
        progress_->setPos(pos);
}

void QtSyncUi::ProgressSetText(const std::string& text)
{
    if (progress_)
        progress_->setText(ToQt(text));
}

void QtSyncUi::ProgressClose()
{
    // Destroys the window; does nothing when none is open.
    progress_.reset();
}

void QtSyncUi::WaitOpen(const std::string& text)
{
    // Same ownership rule as for the progress window: close it before the parent goes away.
    wait_ = std::make_unique<WaitDialog>(ToQt(text), parent_);
    CentreOn(wait_.get(), parent_);
    wait_->show();
    wait_->raise();
    // Brings the window back to normal size should it come up minimised or maximised.
    wait_->showNormal();
    RepaintNow(wait_.get());
}

void QtSyncUi::WaitClose()
{
    wait_.reset();
}

void QtSyncUi::PumpEvents()
{
    // Unlike RepaintNow this also delivers user input, so button handlers can run inside this
    // call; the caller must be in a state that allows it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace SyncTool
