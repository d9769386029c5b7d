// The web view leaves drags and drops to its window: the window's answer is the view's, at the point in the
// window's own coordinates, and the page never sees the drop.
#include "gui/widgets/QVWebView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// The web engine must know before the application exists that it shares its graphics contexts.
[[maybe_unused]] const bool s_prepared = (QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts), true);

class DropWindow : public QWidget {
public:
    bool acceptsDrops = true;
    QList<QPoint> entered;
    QList<QPoint> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        entered.append(event->position().toPoint());
        event->setDropAction(Qt::CopyAction);
        event->setAccepted(acceptsDrops);
    }
    void dropEvent(QDropEvent *event) override
    {
        dropped.append(event->position().toPoint());
        event->setDropAction(Qt::CopyAction);
        event->setAccepted(acceptsDrops);
    }
};

TEST(QVWebView, DragsAndDropsAreTheWindowsToAnswer)
{
    DropWindow window;
    window.setAcceptDrops(true);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 30, 0, 0);
    auto *view = new QVWebView;
    layout->addWidget(view);
    window.resize(300, 200);
    window.show();
    QApplication::processEvents();
    QMimeData mime;
    mime.setText(QStringLiteral("file:///tmp/receipt.pdf"));
    for (const bool accepts : {true, false}) {
        SCOPED_TRACE(accepts ? "window takes it" : "window refuses it");
        window.acceptsDrops = accepts;
        window.entered.clear();
        window.dropped.clear();
        QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        EXPECT_EQ(enter.isAccepted(), accepts);
        QDragMoveEvent move(QPoint(7, 8), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        EXPECT_EQ(move.isAccepted(), accepts);
        QDropEvent drop(QPointF(9, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        EXPECT_EQ(drop.isAccepted(), accepts);
        if (!accepts)
            continue; // a refusal also travels up to the window by itself
        // Moves are answered as entering the window is, at the points in the window's coordinates.
        EXPECT_EQ(window.entered,
                  (QList<QPoint>{view->mapTo(&window, QPoint(5, 6)), view->mapTo(&window, QPoint(7, 8))}));
        EXPECT_EQ(window.dropped, QList<QPoint>{view->mapTo(&window, QPoint(9, 10))});
    }
}

TEST(QVWebView, AViewOfItsOwnTakesNothing)
{
    QVWebView view;
    QMimeData mime;
    mime.setText(QStringLiteral("x"));
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(enter.isAccepted());
}
} // namespace
