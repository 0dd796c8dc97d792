// The two-handle slider: handles never cross, values follow positions, signals,
// mouse drags (also from two handles on one spot), keyboard steps, tracking off.
#include <QSignalSpy>
#include <QTest>

#include "span_slider.h"

// Tests of SpanSlider's two positions and values, its spanChanged signal, and its mouse and key
// input. Mouse tests work on a shown slider, so handleRect gives real pixel positions.
class SpanSliderTest : public QObject {
    Q_OBJECT

    // A shown 0..20 slider like the windows' ones, 200 px wide for exact drags.
    SpanSlider* make_slider()
    {
        auto* slider = new SpanSlider(Qt::Horizontal);
        slider->setRange(0, 20);
        // A page step of 1 makes a click on the groove move a handle by exactly one value.
        slider->setPageStep(1);
        slider->setTickPosition(QSlider::TicksAbove);
        slider->setTickInterval(1);
        // 200 px over the range 0 to 20 gives about 10 px per value, so a drag to x_for(v) lands
        // on v.
        slider->resize(200, 30);
        slider->show();
        return slider;
    }

    // The x coordinate at which a handle sits when it shows `value`.
    int x_for(SpanSlider* slider, int value)
    {
        // Lower and upper are saved so the span can be set back after the lower handle is placed
        // at value.
        const int before = slider->lowerPosition();
        const int upper = slider->upperPosition();
        // Signals are blocked so the probe adds nothing to the spies of the test that calls it.
        slider->blockSignals(true);
        // The upper end is raised to at least value, so that placing the lower handle does not
        // push the upper one.
        slider->setSpan(value, std::max(value, upper));
        const int x = slider->handleRect(SpanSlider::LowerHandle).center().x();
        slider->setSpan(before, upper);
        slider->blockSignals(false);
        return x;
    }

private slots:
    void positionsPushTheOtherHandle_data()
    {
        QTest::addColumn<int>("startLower");
        QTest::addColumn<int>("startUpper");
        QTest::addColumn<bool>("setLowerFirst");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        // A settings file sets low then high, whatever the slider showed before.
        QTest::newRow("0..0 then 2..5") << 0 << 0 << true << 2 << 5 << 2 << 5;
        QTest::newRow("8..9 then 2..5") << 8 << 9 << true << 2 << 5 << 2 << 5;
        QTest::newRow("low above high") << 0 << 0 << true << 7 << 3 << 3 << 3;
        QTest::newRow("upper below lower") << 5 << 10 << false << 2 << 6 << 2 << 6;
        QTest::newRow("clamped to range") << 0 << 0 << true << -4 << 99 << 0 << 20;
    }
    void positionsPushTheOtherHandle()
    {
        QFETCH(int, startLower);
        QFETCH(int, startUpper);
        QFETCH(bool, setLowerFirst);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, lower);
        QFETCH(int, upper);
        SpanSlider slider(Qt::Horizontal);
        slider.setRange(0, 20);
        slider.setSpan(startLower, startUpper);
        if (setLowerFirst) {
            slider.setLowerPosition(first);
            slider.setUpperPosition(second);
        } else {
            // From 5..10, upper 2 pushes lower to 2, and then upper 6 leaves 2..6.
            slider.setUpperPosition(first);
            slider.setUpperPosition(second);
        }
        QCOMPARE(slider.lowerPosition(), lower);
        QCOMPARE(slider.upperPosition(), upper);
        // Tracking is on by default, so each value takes its position at once.
        QCOMPARE(slider.lowerValue(), lower);
        QCOMPARE(slider.upperValue(), upper);
    }

    void spanChangedOncePerChange()
    {
        SpanSlider slider(Qt::Horizontal);
        slider.setRange(0, 20);
        QSignalSpy span(&slider, &SpanSlider::spanChanged);
        // The push of the upper handle is part of the same change, so spanChanged reports 3..3
        // once.
        slider.setLowerPosition(3); // pushes upper as well: one report
        QCOMPARE(span.count(), 1);
        QCOMPARE(span.last(), (QVariantList{3, 3}));
        slider.setUpperPosition(7);
        QCOMPARE(span.last(), (QVariantList{3, 7}));
        slider.setUpperPosition(7); // no change, no report
        QCOMPARE(span.count(), 2);
        // Shrinking the range clamps upper 7 to 5 and reports the new span.
        slider.setRange(0, 5); // a smaller range pulls the upper handle in
        QCOMPARE(span.last(), (QVariantList{3, 5}));
        QCOMPARE(slider.upperValue(), 5);
    }

    void dragMovesTheGrabbedHandle()
    {
        std::unique_ptr<SpanSlider> slider(make_slider());
        slider->setSpan(5, 15);
        QSignalSpy span(slider.get(), &SpanSlider::spanChanged);
        const QPoint upper = slider->handleRect(SpanSlider::UpperHandle).center();
        const int y = upper.y();
        // A press on the upper handle's centre grabs that handle, and the move and release then
        // carry it to 18.
        QTest::mousePress(slider.get(), Qt::LeftButton, {}, upper);
        QTest::mouseMove(slider.get(), QPoint(x_for(slider.get(), 18), y));
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(x_for(slider.get(), 18), y));
        QCOMPARE(slider->lowerValue(), 5);
        QCOMPARE(slider->upperValue(), 18);
        // With tracking on, each step of the move may report, so only the last report is checked
        // exactly.
        QVERIFY(span.count() >= 1);
        QCOMPARE(span.last(), (QVariantList{5, 18}));

        // Dragging the lower handle past the upper one pushes it.
        const QPoint lower = slider->handleRect(SpanSlider::LowerHandle).center();
        QTest::mousePress(slider.get(), Qt::LeftButton, {}, lower);
        // Lower is dragged to 20 past upper 18, and upper is pushed along to 20.
        QTest::mouseMove(slider.get(), QPoint(x_for(slider.get(), 20), y));
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(x_for(slider.get(), 20), y));
        QCOMPARE(slider->lowerValue(), 20);
        QCOMPARE(slider->upperValue(), 20);
    }

    void handlesOnOneSpotSplitByDragDirection_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        // When both handles sit on one spot, the drag direction picks the handle. A drag to the
        // right moves the upper handle and a drag to the left moves the lower one. For example,
        // both at 10 dragged to 14 gives 10..14.
        QTest::newRow("both at 0, drag right") << 0 << 6 << 0 << 6;
        QTest::newRow("both at 20, drag left") << 20 << 12 << 12 << 20;
        QTest::newRow("both at 10, drag right") << 10 << 14 << 10 << 14;
        QTest::newRow("both at 10, drag left") << 10 << 4 << 4 << 10;
    }
    void handlesOnOneSpotSplitByDragDirection()
    {
        QFETCH(int, start);
        QFETCH(int, target);
        QFETCH(int, lower);
        QFETCH(int, upper);
        std::unique_ptr<SpanSlider> slider(make_slider());
        slider->setSpan(start, start);
        // On a shared spot the two handle rects coincide, so the lower handle's centre is where
        // both handles are.
        const QPoint handle = slider->handleRect(SpanSlider::LowerHandle).center();
        const int x = x_for(slider.get(), target);
        QTest::mousePress(slider.get(), Qt::LeftButton, {}, handle);
        QTest::mouseMove(slider.get(), QPoint(x, handle.y()));
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(x, handle.y()));
        QCOMPARE(slider->lowerValue(), lower);
        QCOMPARE(slider->upperValue(), upper);
    }

    void trackingOffCommitsOnRelease()
    {
        std::unique_ptr<SpanSlider> slider(make_slider());
        // With tracking off, a drag moves the position but not the value. The value and
        // spanChanged wait for the release.
        slider->setTracking(false);
        slider->setSpan(2, 10);
        QSignalSpy span(slider.get(), &SpanSlider::spanChanged);
        const QPoint upper = slider->handleRect(SpanSlider::UpperHandle).center();
        const int x = x_for(slider.get(), 16);
        QTest::mousePress(slider.get(), Qt::LeftButton, {}, upper);
        QTest::mouseMove(slider.get(), QPoint(x, upper.y()));
        QCOMPARE(slider->upperPosition(), 16);
        QCOMPARE(slider->upperValue(), 10);
        QCOMPARE(span.count(), 0);
        QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(x, upper.y()));
        QCOMPARE(slider->upperValue(), 16);
        QCOMPARE(span.count(), 1);
    }

    void keysMoveTheLastPressedHandle()
    {
        std::unique_ptr<SpanSlider> slider(make_slider());
        slider->setSpan(4, 8);
        // Focus lets the key clicks reach the slider.
        slider->setFocus();
        // Before any handle has been pressed, keys move the lower handle, so 4 becomes 5.
        QTest::keyClick(slider.get(), Qt::Key_Right); // the lower handle at first
        QCOMPARE(slider->lowerValue(), 5);
        const QPoint upper = slider->handleRect(SpanSlider::UpperHandle).center();
        // Clicking the upper handle makes it the last pressed, so the keys that follow move it.
        QTest::mouseClick(slider.get(), Qt::LeftButton, {}, upper);
        QCOMPARE(slider->lastPressedHandle(), SpanSlider::UpperHandle);
        QTest::keyClick(slider.get(), Qt::Key_Left);
        QTest::keyClick(slider.get(), Qt::Key_Left);
        // Two Left steps move upper from 8 to 6.
        QCOMPARE(slider->upperValue(), 6);
        QTest::keyClick(slider.get(), Qt::Key_End);
        QCOMPARE(slider->upperValue(), 20);
        // Home moves the upper handle to 0, and it pushes the lower handle from 5 down to 0.
        QTest::keyClick(slider.get(), Qt::Key_Home); // pushes the lower handle down
        QCOMPARE(slider->lowerValue(), 0);
        QCOMPARE(slider->upperValue(), 0);
    }

    void grooveClickStepsTheNearerHandle()
    {
        std::unique_ptr<SpanSlider> slider(make_slider());
        slider->setSpan(5, 10);
        const int y = slider->handleRect(SpanSlider::LowerHandle).center().y();
        // The click at value 18 is nearer the upper handle at 10, so upper moves one page step
        // toward it, to 11.
        QTest::mouseClick(slider.get(), Qt::LeftButton, {}, QPoint(x_for(slider.get(), 18), y));
        QCOMPARE(slider->upperValue(), 11); // one page step (1) toward the click
        QCOMPARE(slider->lowerValue(), 5);
        // The click at 1 is nearer the lower handle at 5, so lower steps down to 4.
        QTest::mouseClick(slider.get(), Qt::LeftButton, {}, QPoint(x_for(slider.get(), 1), y));
        QCOMPARE(slider->lowerValue(), 4);
    }
};

QTEST_MAIN(SpanSliderTest)
#include "test_span_slider.moc"
