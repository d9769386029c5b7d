// gallery --screenshot DIR [--dark]: draws the GUI kit's widgets offscreen and writes one PNG each: base views
// configured by their layout attributes, a split view at 1100 points (799 + 1 + 300), the date field with its
// popover, tint buttons at rest, pressed and disabled, and an alert with an accessory view. --dark draws them on
// a dark desktop palette.
#include "ToolCommand.h"

#include "gui/widgets/DialogPresenter.h"
#include "gui/widgets/Layout.h"
#include "gui/widgets/QVAlert.h"
#include "gui/widgets/QVBinding.h"
#include "gui/widgets/QVSplitView.h"
#include "gui/widgets/QVTextField.h"
#include "gui/widgets/QVTintButton.h"
#include "gui/widgets/QVView.h"
#include "gui/widgets/QVViewController.h"
#include "gui/widgets/WidgetPalette.h"

#include "kit/Color.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {

const QString s_galleryUsage = QStringLiteral("gallery --screenshot DIR [--dark]");

// A bound date for the date field.
class DateHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant date READ date WRITE setDate NOTIFY dateChanged)
public:
    QVariant date() const { return m_date; }
    // Every call emits dateChanged, even when the value is unchanged.
    void setDate(const QVariant &date)
    {
        m_date = date;
        emit dateChanged();
    }
signals:
    void dateChanged();

private:
    // Stays an invalid QVariant until setDate is first called.
    QVariant m_date;
};

// Lays the widget out offscreen and writes its picture; answers whether the file was written.
bool save(QWidget *widget, const QDir &dir, const QString &name)
{
    // The widget is shown without appearing on screen, so it gets laid out and polished.
    // processEvents then runs the queued layout and paint events before grab() reads the pixels.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    QApplication::processEvents();
    const QString path = dir.filePath(name);
    // QPixmap::save picks the image format from the file suffix, here ".png".
    if (!widget->grab().save(path)) {
        tool::err(QStringLiteral("Cannot write %1").arg(path));
        return false;
    }
    tool::out(path);
    return true;
}

// Writes a picture built by hand rather than grabbed from one widget; the date field uses it for
// its combined panel-and-popover image.
bool saveImage(const QImage &image, const QDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    if (!image.save(path)) {
        tool::err(QStringLiteral("Cannot write %1").arg(path));
        return false;
    }
    tool::out(path);
    return true;
}

// The label is parented, so its parent deletes it.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

bool views(const QDir &dir)
{
    // The unique_ptr owns the loaded tree. A null result returns false, and in runGallery the &&
    // chain then skips every later picture.
    std::unique_ptr<QWidget> root(qv::loadLayout(QStringLiteral("QVGalleryViews")));
    if (!root)
        return false;
    root->setAutoFillBackground(true);
    root->resize(600, 150);
    return save(root.get(), dir, QStringLiteral("view.png"));
}

bool split(const QDir &dir)
{
    // The frame lives on the stack; the layout, the split view and both panes are its children and
    // are destroyed with it.
    QWidget frame;
    frame.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QVSplitView(&frame);
    layout->addWidget(view);
    auto *list = new QListWidget(view);
    list->setFrameShape(QFrame::NoFrame);
    list->setSpacing(3);
    for (const QString &row :
         {QStringLiteral("Invoice 2024-031 · Hardware store · 1,234.50"), QStringLiteral("Receipt · Bakery · 7.80"),
          QStringLiteral("Invoice · Electricity · 86.00"), QStringLiteral("Receipt · Fuel · 64.12")})
        list->addItem(row);
    auto *inspector = new QVView(view);
    // On a dark palette the inspector takes the window colour, so the light Ordalo background does
    // not appear on a dark desktop.
    inspector->setBackgroundColor(qv::isDarkPalette(frame.palette()) ? frame.palette().color(QPalette::Window)
                                                                     : qv::ordaloBackgroundColor());
    auto *inspectorLayout = new QFormLayout(inspector);
    inspectorLayout->addRow(QStringLiteral("Gross:"), new QVTextField(inspector));
    inspectorLayout->addRow(QStringLiteral("Date:"), new QVDateTextField(inspector));
    // The right pane is held between 200 and 400 points, and setFixRight asks it to keep its width
    // while the view resizes.
    view->setMinRight(200);
    view->setMaxRight(400);
    view->setFixRight(true);
    // The starting geometry fills the 1000-point frame: list 0–699, a 1-point divider, and the
    // inspector from x 700 with width 300 (699 + 1 + 300 = 1000).
    list->setGeometry(0, 0, 699, 260);
    inspector->setGeometry(700, 0, 300, 260);
    frame.resize(1000, 260);
    frame.setAttribute(Qt::WA_DontShowOnScreen);
    frame.show();
    QApplication::processEvents();
    frame.resize(1100, 260); // the window grows: the inspector keeps its 300 points
    QApplication::processEvents();
    // The measured widths and the inspector's x go to stdout, so a caller can check the split
    // numbers without reading the PNG.
    tool::out(QStringLiteral("split: first %1, divider %2, second %3 at x %4")
                  .arg(list->width())
                  .arg(view->dividerRect().width())
                  .arg(inspector->width())
                  .arg(inspector->x()));
    return save(&frame, dir, QStringLiteral("split.png"));
}

bool dateField(const QDir &dir)
{
    DateHolder holder;
    // The field starts at 31 January 2024, 09:30, so one day up crosses into February.
    holder.setDate(QDateTime(QDate(2024, 1, 31), QTime(9, 30)));
    QWidget panel;
    panel.setAutoFillBackground(true);
    auto *form = new QFormLayout(&panel);
    form->setContentsMargins(16, 16, 16, 16);
    auto *field = new QVDateTextField(&panel);
    field->setObjectName(QStringLiteral("date"));
    field->setMinimumWidth(140);
    QVBinding::Options options;
    options.valueTransformerName = QStringLiteral("QVShortDateTransformer");
    options.nullPlaceholder = QStringLiteral("No Date");
    // Binds the field's "value" to the holder's "date", using the named transformer and showing
    // "No Date" when the value is null.
    QVBinding::bind(field, QStringLiteral("value"), &holder, QStringLiteral("date"), options);
    form->addRow(QStringLiteral("Date:"), field);
    form->addRow(QString(),
                 caption(QStringLiteral("↑ one day · Alt+↑ one month · Ctrl+↑ one year · Esc calendar"), &panel));

    // The popover the owner makes: a calendar and "Today".
    QFrame popover(nullptr, Qt::Popup);
    popover.setFrameShape(QFrame::StyledPanel);
    auto *popoverLayout = new QVBoxLayout(&popover);
    auto *calendar = new QCalendarWidget(&popover);
    // Preselects 1 February, the date the field holds after the one-day step below.
    calendar->setSelectedDate(QDate(2024, 2, 1));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    popoverLayout->addWidget(calendar);
    auto *today = new QPushButton(QStringLiteral("Today"), &popover);
    // The field is the connection's context object, so the connection ends if the field is
    // destroyed.
    QObject::connect(today, &QPushButton::clicked, field, [field] { field->doSetToday(); });
    popoverLayout->addWidget(today, 0, Qt::AlignRight);
    field->setPopover(&popover);

    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.show();
    QApplication::processEvents();
    // One day up from 31 January, as the up arrow does.
    field->addingDays(1, 0, 0);
    // Lets the field repaint with its new text before the panel is grabbed.
    QApplication::processEvents();
    popover.setAttribute(Qt::WA_DontShowOnScreen);
    // Sizes the popover to its layout's size hint before it is shown and grabbed.
    popover.adjustSize();

    // The field's panel with the popover beside its right edge, as it opens.
    const QPixmap panelPicture = panel.grab();
    popover.show();
    QApplication::processEvents();
    const QPixmap popoverPicture = popover.grab();
    // The point 4 points right of the field's right edge, mapped into panel coordinates, becomes
    // the popover's x.
    const QPoint edge = field->mapTo(&panel, QPoint(field->width() + 4, 0));
    // Example: a panel 300 wide, edge x 200 and a popover 250 wide give max(300, 450) + 8 = 458 as
    // the width; the height is the larger of the two heights plus 8.
    const QSize size(std::max(panelPicture.width(), edge.x() + popoverPicture.width()) + 8,
                     std::max(panelPicture.height(), popoverPicture.height()) + 8);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The fill uses the panel's window colour, so the margins around both pictures match the panel
    // background.
    image.fill(panel.palette().color(QPalette::Window));
    QPainter painter(&image);
    painter.drawPixmap(0, 0, panelPicture);
    painter.drawPixmap(edge.x(), 4, popoverPicture);
    painter.end();
    tool::out(QStringLiteral("date field: %1").arg(field->text()));
    return saveImage(image, dir, QStringLiteral("datefield.png"));
}

bool buttons(const QDir &dir)
{
    QWidget panel;
    panel.setAutoFillBackground(true);
    auto *grid = new QGridLayout(&panel);
    grid->setContentsMargins(16, 12, 16, 16);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    // Row 0 holds the state captions in grid columns 1–3; column 0 holds each row's button kind.
    const QStringList columns{QStringLiteral("At rest"), QStringLiteral("Pressed"), QStringLiteral("Disabled")};
    for (int column = 0; column < columns.size(); ++column)
        grid->addWidget(caption(columns.at(column), &panel), 0, column + 1);
    // make() is called three times per row, so each cell gets its own button. setParent hands it
    // to the panel. Column 1 is forced down to draw the pressed state without a click, and column
    // 2 is disabled.
    const auto addRow = [&](int row, const QString &kind, const std::function<QVTintButton *()> &make) {
        grid->addWidget(new QLabel(kind, &panel), row, 0);
        for (int column = 0; column < 3; ++column) {
            QVTintButton *button = make();
            button->setParent(&panel);
            button->setMinimumSize(96, 28);
            if (column == 1)
                button->setDown(true);
            if (column == 2)
                button->setEnabled(false);
            grid->addWidget(button, row, column + 1);
        }
    };
    addRow(1, QStringLiteral("QVTintButton"), [] {
        auto *button = new QVTintButton();
        button->setText(QStringLiteral("Add Tag"));
        return button;
    });
    addRow(2, QStringLiteral("QVConfirmTintButton"), [] {
        auto *button = new QVConfirmTintButton();
        button->setText(QStringLiteral("Confirm"));
        return button;
    });
    return save(&panel, dir, QStringLiteral("buttons.png"));
}

bool alert(const QDir &dir)
{
    auto alert = QVAlert::alertWithTitle(QStringLiteral("Replace the existing file?"),
                                         QStringLiteral("A file named “Invoice 2024-031.pdf” already exists in the "
                                                        "export folder. Replacing it overwrites its contents."),
                                         true);
    // The unique_ptr owns the controller until it is moved into the alert below.
    auto accessory = std::make_unique<QVViewController>();
    auto *check = new QCheckBox(QStringLiteral("Apply to all files of this export"), accessory->view());
    // The accessory view takes the checkbox's size hint as its minimum, so the dialog leaves room
    // for the checkbox.
    accessory->view()->setMinimumSize(check->sizeHint());
    alert->setViewController(std::move(accessory));
    // The unique_ptr owns the dialog, which is destroyed after its picture is saved.
    std::unique_ptr<QDialog> dialog(DialogPresenter::makeDialog(alert->presenterAlert(nullptr)));
    return save(dialog.get(), dir, QStringLiteral("alert.png"));
}

int runGallery(const QStringList &args)
{
    QString folder;
    bool dark = false;
    // --screenshot must be followed by a value, and a repeated one replaces the folder. Any other
    // token is a usage error.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--screenshot") && i + 1 < args.size())
            folder = args.at(++i);
        else if (args.at(i) == QLatin1String("--dark"))
            dark = true;
        else
            return tool::usageError(s_galleryUsage);
    }
    if (folder.isEmpty())
        return tool::usageError(s_galleryUsage);
    QDir dir(folder);
    // mkpath(".") creates the folder and any missing parents, and succeeds when it already exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        tool::err(QStringLiteral("Cannot make %1").arg(folder));
        return 1;
    }
    // The desktop look of Linux here: the toolkit's own style, in the desktop's light or dark scheme.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The palette is set after the style, so standardPalette() comes from Fusion.
    QApplication::setPalette(dark ? qv::darkDesktopPalette() : QApplication::style()->standardPalette());
    // A fixed en_US locale keeps the date text and the pictures the same whatever the user's
    // locale is.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // The && chain stops at the first picture that fails, and the exit code is then 1.
    const bool written = views(dir) && split(dir) && dateField(dir) && buttons(dir) && alert(dir);
    return written ? 0 : 1;
}

} // namespace

// Registered as a Widgets command, which the QWidget-based drawing above requires.
ORDALO_TOOL_COMMAND("gallery", "gallery --screenshot DIR [--dark]", ToolApp::Widgets, runGallery);

#include "GalleryCommand.moc"
