/*
 * Drives one scanner session from a widget. setScannerName creates a ScannerSession, wires its
 * signals and opens it, and opened fills the source and resolution menus. The Scan and Overview
 * buttons start their job, or stop it while it runs. Two flags, m_scanning and m_overview, record
 * the running job: a job start sets one, and the session's finish signals or closing or replacing
 * the scanner clear it. updateControls derives each control's enabled state and button title from
 * these flags. Status text and faults go through setStatus and reportFault, and pages leave as
 * didScanToURL and scanDidEnd signals.
 */
#include "gui/scanner/ScannerView.h"

#include "ui_ScannerView.h"

#include "values/OverviewControlTitle.h"
#include "values/QVValueTransformer.h"
#include "values/ScanControlTitle.h"

#include "platform/defaults/QVUserDefaults.h"

#include "kit/QVLocalize.h"

#include <QPixmap>
#include <QShortcut>

namespace {

// Offered when the scanner takes any resolution in a range.
const QList<int> kStandardResolutions = {75, 100, 150, 200, 300, 400, 600, 1200};
// Listed resolutions outside this range are of no use for paper documents and only lengthen the menu.
constexpr int kLowestOffered = 50;
constexpr int kHighestOffered = 1200;

// Button label for a running or idle job. The shared transformer of the given type maps the bool
// to a value whose string form is the title, so the same button reads differently while its job
// runs.
template <class Transformer> QString title(bool on)
{
    return QVValueTransformer::shared<Transformer>().transformedValue(on).toString();
}

} // namespace

ScannerView::ScannerView(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::ScannerView>())
{
    m_ui->setupUi(this);
    // Each mode item carries its ScannerDevice::Mode as int data, which settings() casts back.
    // Gray is added first, so it is the initial choice.
    m_ui->modeMenu->addItem(qv::localize(QStringLiteral("Gray")), int(ScannerDevice::Mode::Gray));
    m_ui->modeMenu->addItem(qv::localize(QStringLiteral("Color")), int(ScannerDevice::Mode::Color));
    // The indicator starts hidden with a 0–1 range at 0. Each job switches it to a 0–0 range and
    // shows it, and each end of a job hides it again.
    m_ui->mProgressIndicator->setRange(0, 1);
    m_ui->mProgressIndicator->setValue(0);
    m_ui->mProgressIndicator->hide();
    m_documentName = qv::localize(QStringLiteral("New Document"));

    connect(m_ui->scanButton, &QPushButton::clicked, this, &ScannerView::startScan);
    connect(m_ui->overviewButton, &QPushButton::clicked, this, &ScannerView::startOverviewScan);
    // The window's own way out, also where the desktop draws no title bar: the button, Escape and Ctrl+W.
    connect(m_ui->closeButton, &QPushButton::clicked, this, [this] { window()->close(); });
    // Escape and Ctrl+W come first, then the platform's Close bindings, skipping any already
    // listed, so no key sequence gets two shortcuts.
    QList<QKeySequence> closing{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Close))
        if (!closing.contains(keys))
            closing.append(keys);
    for (const QKeySequence &keys : std::as_const(closing)) {
        auto *shortcut = new QShortcut(keys, this);
        // This context lets the shortcuts fire only while focus is inside this view. Each one
        // clicks the close button, so every route shares that button's handler.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_ui->closeButton, &QPushButton::click);
    }
    // activated fires only on a user choice, not on setCurrentIndex, so fillResolutions picking an
    // entry never overwrites the stored default. Entries without dpi data read as 0 and are not
    // stored.
    connect(m_ui->resolutionMenu, &QComboBox::activated, this, [this](int index) {
        const int dpi = m_ui->resolutionMenu->itemData(index).toInt();
        if (dpi > 0) {
            QVUserDefaults::standardUserDefaults().setInteger(dpi, kResolutionKey);
            QVUserDefaults::standardUserDefaults().synchronize();
        }
    });
    // The chosen unit decides whether Overview is allowed and which hint the preview shows.
    // Clearing or filling the unit menu also triggers this.
    connect(m_ui->mFunctionalUnitMenu, &QComboBox::currentIndexChanged, this, [this] { updateControls(); });
    // No session exists yet, so this disables every control that needs an open scanner.
    updateControls();
}

ScannerView::~ScannerView() = default;

QString ScannerView::scannerName() const
{
    return m_session ? m_session->deviceName() : QString();
}

void ScannerView::setScannerTitle(const QString &title)
{
    m_ui->scannerNameLabel->setText(title);
}

bool ScannerView::isOpen() const
{
    // A session that exists but is closed, as after closeScanner, counts as not open.
    return m_session && m_session->isOpen();
}

QString ScannerView::statusText() const
{
    return m_ui->mStatusText->text();
}

void ScannerView::setScannerName(const QString &name)
{
    // Resetting destroys the old session and its connections, so its finish signals can no longer
    // clear the running flags; they are cleared here instead.
    m_session.reset();
    m_scanning = m_overview = false;
    // The menus are emptied first, so settings() and updateControls never see the old scanner's
    // units or resolutions.
    m_ui->mFunctionalUnitMenu->clear();
    m_ui->resolutionMenu->clear();
    // An empty name leaves no session: the name and status are blank, and every scanner control is
    // disabled.
    if (name.isEmpty()) {
        m_ui->scannerNameLabel->clear();
        setStatus({});
        updateControls();
        return;
    }
    m_ui->scannerNameLabel->setText(name);
    m_session = std::make_unique<ScannerSession>(name);
    // The signals are connected before open(), so the view receives opened whenever the session
    // emits it.
    connect(m_session.get(), &ScannerSession::opened, this, &ScannerView::opened);
    connect(m_session.get(), &ScannerSession::scanFinished, this, &ScannerView::scanFinished);
    connect(m_session.get(), &ScannerSession::overviewFinished, this, &ScannerView::overviewFinished);
    connect(m_session.get(), &ScannerSession::statusChanged, this, [this](const QString &text) { setStatus(text); });
    // Each finished page updates the running count in the status and leaves at once as a local
    // file URL, before the scan as a whole ends.
    connect(m_session.get(), &ScannerSession::pageScanned, this, [this](const QString &path, qint64 bytes, int page) {
        setStatus(qv::localizeCount(QStringLiteral("%n page scanned"), QStringLiteral("%n pages scanned"), page));
        emit didScanToURL(QUrl::fromLocalFile(path), bytes);
    });
    setStatus(qv::localize(QStringLiteral("Opening the scanner…")));
    m_ui->mProgressIndicator->setRange(0, 0);
    m_ui->mProgressIndicator->show();
    updateControls();
    m_session->open();
}

void ScannerView::closeScanner()
{
    // The session is closed but kept, so isOpen turns false and only setScannerName opens a
    // scanner again. The flags and the indicator are reset here rather than waiting for a finish
    // signal.
    if (m_session)
        m_session->close();
    m_scanning = m_overview = false;
    m_ui->mProgressIndicator->hide();
    setStatus(qv::localize(QStringLiteral("The scanner is closed.")));
    updateControls();
}

void ScannerView::opened(const ScannerSession::Capabilities &capabilities, const QVError &error)
{
    m_ui->mProgressIndicator->hide();
    m_ui->mFunctionalUnitMenu->clear();
    // On a failed open the unit menu stays empty, the error shows in the fault style and is passed
    // on, and scannerReady is not emitted.
    if (error.isValid()) {
        setStatus(error.localizedDescription(), true);
        updateControls();
        emit didEncounterError(error);
        return;
    }
    for (ScannerDevice::FunctionalUnit unit : capabilities.units)
        m_ui->mFunctionalUnitMenu->addItem(ScannerDevice::functionalUnitTitle(unit), int(unit));
    // findData gives -1 when the selected unit is not among the listed ones; std::max turns that
    // into the first entry.
    m_ui->mFunctionalUnitMenu->setCurrentIndex(
        std::max(0, m_ui->mFunctionalUnitMenu->findData(int(capabilities.selectedUnit))));
    fillResolutions(capabilities.resolutions);
    setStatus(qv::localize(QStringLiteral("Ready to scan.")));
    updateControls();
    emit scannerReady();
}

void ScannerView::fillResolutions(const QList<int> &supported)
{
    QList<int> offered;
    // A scanner reporting no list gets the standard resolutions. Otherwise its own list is kept to
    // 50–1200 dpi with duplicates dropped: {4800, 600, 300, 300} gives {600, 300}, which the sort
    // below turns into {300, 600}.
    for (int dpi : supported.isEmpty() ? kStandardResolutions : supported) {
        if (dpi >= kLowestOffered && dpi <= kHighestOffered && !offered.contains(dpi))
            offered.append(dpi);
    }
    // When every listed value lies outside the range, for example {2400, 4800}, the unfiltered
    // list is offered instead, so the menu is not empty while the scanner reports resolutions.
    if (offered.isEmpty())
        offered = supported;
    std::sort(offered.begin(), offered.end());
    m_ui->resolutionMenu->clear();
    for (int dpi : std::as_const(offered))
        m_ui->resolutionMenu->addItem(qv::localize(QStringLiteral("%1 dpi")).arg(dpi), dpi);
    // The wanted value is the stored default when it is positive, else 300 dpi.
    // ScannerSession::resolutionAtLeast maps it onto the offered list. If findData then finds no
    // entry, the first one is selected, which after sorting is the lowest.
    const int wanted = int(QVUserDefaults::standardUserDefaults().integerForKey(kResolutionKey)) > 0
                           ? int(QVUserDefaults::standardUserDefaults().integerForKey(kResolutionKey))
                           : 300;
    m_ui->resolutionMenu->setCurrentIndex(
        std::max(0, m_ui->resolutionMenu->findData(ScannerSession::resolutionAtLeast(offered, wanted))));
}

ScannerSession::Settings ScannerView::settings() const
{
    // Reads each menu's current item data; an empty menu gives invalid data, which toInt turns
    // into 0.
    ScannerSession::Settings settings;
    settings.unit = ScannerDevice::FunctionalUnit(m_ui->mFunctionalUnitMenu->currentData().toInt());
    settings.resolution = m_ui->resolutionMenu->currentData().toInt();
    settings.mode = ScannerDevice::Mode(m_ui->modeMenu->currentData().toInt());
    return settings;
}

void ScannerView::updateControls()
{
    const bool open = isOpen();
    // busy covers both jobs, so the unit, mode and resolution menus stay locked while either runs,
    // and a job keeps the settings it started with.
    const bool busy = m_scanning || m_overview;
    const bool feeder =
        m_ui->mFunctionalUnitMenu->currentData().toInt() == int(ScannerDevice::FunctionalUnit::DocumentFeeder);
    m_ui->mFunctionalUnitMenu->setEnabled(open && !busy && m_ui->mFunctionalUnitMenu->count() > 0);
    m_ui->modeMenu->setEnabled(open && !busy);
    m_ui->resolutionMenu->setEnabled(open && !busy && m_ui->resolutionMenu->count() > 0);
    m_ui->scanButton->setText(title<ScanControlTitle>(m_scanning));
    m_ui->overviewButton->setText(title<OverviewControlTitle>(m_overview));
    // Scan stays enabled while scanning because it then stops the scan; only an overview blocks
    // it. Overview is blocked during a scan and whenever the document feeder is the chosen unit.
    m_ui->scanButton->setEnabled(open && !m_overview);
    m_ui->overviewButton->setEnabled(open && !m_scanning && !feeder);
    // The hint is written only while no overview image exists, so an overview already taken stays
    // in the preview when the controls refresh.
    if (m_overviewImage.isNull())
        m_ui->previewView->setText(feeder ? qv::localize(QStringLiteral("The document feeder scans every page in it."))
                                          : qv::localize(QStringLiteral("Click Overview to see the page on the "
                                                                        "flatbed.")));
}

void ScannerView::setStatus(const QString &text, bool fault)
{
    m_ui->mStatusText->setText(text);
    // A fault gets a fixed colour in bold. An ordinary status clears the style sheet, so a later
    // message never keeps the fault look.
    m_ui->mStatusText->setStyleSheet(fault ? QStringLiteral("color: #b3261e; font-weight: bold;") : QString());
}

void ScannerView::startScan()
{
    if (!isOpen())
        return;
    // A second press while scanning asks the session to stop. m_scanning stays true until
    // scanFinished arrives, so the button keeps its running title meanwhile.
    if (m_scanning) {
        setStatus(qv::localize(QStringLiteral("Stopping…")));
        m_session->stop();
        return;
    }
    // A running overview blocks a scan. The button is disabled then, and this check also covers
    // calls made from code.
    if (m_overview)
        return;
    m_scanning = true;
    m_ui->mProgressIndicator->setRange(0, 0);
    m_ui->mProgressIndicator->show();
    setStatus(qv::localize(QStringLiteral("Scanning…")));
    updateControls();
    // The settings are read once, at the start, and handed over with the folder and the document
    // name.
    m_session->scan(settings(), m_downloadsFolder, m_documentName);
}

void ScannerView::startOverviewScan()
{
    if (!isOpen())
        return;
    // As with a scan, a second press only asks for a stop, here without changing the status;
    // overviewFinished clears the flag.
    if (m_overview) {
        m_session->stop();
        return;
    }
    if (m_scanning)
        return;
    m_overview = true;
    m_ui->mProgressIndicator->setRange(0, 0);
    m_ui->mProgressIndicator->show();
    setStatus(qv::localize(QStringLiteral("Making an overview…")));
    updateControls();
    m_session->overview(settings());
}

void ScannerView::reportFault(const QString &message)
{
    setStatus(message, true);
    // A fault leaves both as a status in the fault style and as a didEncounterError holding an
    // Ordinary error with the same text.
    emit didEncounterError(QVError::make(QVError::Ordinary, message));
}

void ScannerView::scanFinished(ScannerDevice::Status status, const QString &message, int pages)
{
    // The flag is cleared and the controls refreshed before the status is set, so the buttons are
    // usable again whatever the outcome.
    m_scanning = false;
    m_ui->mProgressIndicator->hide();
    updateControls();
    // The suffix, with its leading space, tells how many earlier pages remain. For 3 pages and a
    // jam the status reads "The paper jammed (message). The 3 pages scanned before are kept." It
    // is empty when no page was scanned, and the empty-feeder message never takes it.
    const QString kept = pages > 0
                             ? u' ' + qv::localizeCount(QStringLiteral("The page scanned before is kept."),
                                                        QStringLiteral("The %n pages scanned before are kept."), pages)
                             : QString();
    switch (status) {
    case ScannerDevice::Status::Page:
        setStatus(qv::localizeCount(QStringLiteral("Done: %n page scanned."), QStringLiteral("Done: %n pages scanned."),
                                    pages));
        break;
    case ScannerDevice::Status::Cancelled:
        setStatus(qv::localize(QStringLiteral("Scan stopped.")) + kept);
        break;
    case ScannerDevice::Status::OutOfDocuments:
        reportFault(qv::localize(QStringLiteral("The document feeder is empty. Put the pages in and scan again.")));
        break;
    case ScannerDevice::Status::Jammed:
        reportFault(qv::localize(QStringLiteral("The paper jammed (%1).")).arg(message) + kept);
        break;
    case ScannerDevice::Status::CoverOpen:
        reportFault(qv::localize(QStringLiteral("The scanner's cover is open (%1).")).arg(message) + kept);
        break;
    case ScannerDevice::Status::Failed:
        reportFault(qv::localize(QStringLiteral("The scan failed: %1")).arg(message) + kept);
        break;
    }
    // Emitted for every status, after any didEncounterError, so listeners learn the page count of
    // each ending.
    emit scanDidEnd(status, pages);
}

void ScannerView::overviewFinished(const QImage &image, ScannerDevice::Status status, const QString &message)
{
    m_overview = false;
    m_ui->mProgressIndicator->hide();
    // Only a Page status with an image replaces the stored overview; a null image under Page falls
    // to the fault branch.
    if (status == ScannerDevice::Status::Page && !image.isNull()) {
        m_overviewImage = image;
        // The image is scaled to fit the preview's contents with its aspect kept; if the preview
        // has no size yet, the image is shown at full size.
        const QSize room = m_ui->previewView->contentsRect().size();
        m_ui->previewView->setPixmap(QPixmap::fromImage(
            image.scaled(room.isEmpty() ? image.size() : room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        setStatus(qv::localize(QStringLiteral("Ready to scan.")));
    } else if (status == ScannerDevice::Status::Cancelled) {
        // A cancelled overview shows the session's message if it gave one, otherwise a default,
        // and is not reported as a fault.
        setStatus(message.isEmpty() ? qv::localize(QStringLiteral("Overview stopped.")) : message);
    } else {
        reportFault(qv::localize(QStringLiteral("The overview failed: %1")).arg(message));
    }
    // Runs last, so Overview regains its idle title, and once an image is stored the preview hint
    // is no longer written.
    updateControls();
}
