/*
 * Provides a QSlider with two handles whose positions (where they are drawn) and values (what
 * readers get) are kept apart. Every change passes through move_handle or setSpan: each clamps to
 * the range, keeps lower <= upper and emits position signals. commit_values then copies the
 * positions into the values and emits the value and span signals. Mouse handlers record which
 * handle is pressed, or that a press on a shared spot is still undecided, and
 * values_follow_positions uses that state to hold values back during a drag when tracking is off.
 * Painting and hit-testing ask the widget's style for the rectangle of one handle at a time.
 */
#include "span_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <algorithm>
#include <cstdlib>

SpanSlider::SpanSlider(QWidget* parent) : QSlider(parent) { initialise(); }

SpanSlider::SpanSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) { initialise(); }

void SpanSlider::initialise()
{
    // A setRange call, such as the one take_setting_range makes, pulls both handles into the new
    // range at once.
    connect(this, &QAbstractSlider::rangeChanged, this, &SpanSlider::keep_in_range);
    keep_in_range();
}

void SpanSlider::keep_in_range()
{
    // A new range pulls both handles (and values) inside it.
    setSpan(lowerVal, upperVal);
}

bool SpanSlider::values_follow_positions() const
{
    // An undecided press counts as a drag, so with tracking off nothing is committed until the
    // release.
    const bool dragging = pressed != NoHandle || handleUndecided;
    return hasTracking() || !dragging;
}

void SpanSlider::move_handle(Handle handle, int position)
{
    // Clamping comes first, then the other handle is pushed. With lower 2 and upper 5, moving the
    // lower handle to 7 gives 7..7, and moving the upper handle to 1 gives 1..1.
    position = std::clamp(position, minimum(), maximum());
    int newLower = lowerPos;
    int newUpper = upperPos;
    if (handle == LowerHandle) {
        newLower = position;
        newUpper = std::max(newUpper, position);
    } else if (handle == UpperHandle) {
        newUpper = position;
        newLower = std::min(newLower, position);
    }
    const bool lowerMoved = newLower != lowerPos;
    const bool upperMoved = newUpper != upperPos;
    lowerPos = newLower;
    upperPos = newUpper;
    // Both fields are assigned before any signal is sent, so a slot reading either position sees
    // the final pair.
    if (lowerMoved)
        emit lowerPositionChanged(lowerPos);
    if (upperMoved)
        emit upperPositionChanged(upperPos);
    if (lowerMoved || upperMoved)
        update();
    if (values_follow_positions())
        commit_values();
}

void SpanSlider::commit_values()
{
    // The changes are noted before the assignment so that spanChanged fires once per call, even
    // when both ends moved.
    const bool lowerChanged = lowerVal != lowerPos;
    const bool upperChanged = upperVal != upperPos;
    lowerVal = lowerPos;
    upperVal = upperPos;
    if (lowerChanged)
        emit lowerValueChanged(lowerVal);
    if (upperChanged)
        emit upperValueChanged(upperVal);
    if (lowerChanged || upperChanged)
        emit spanChanged(lowerVal, upperVal);
}

void SpanSlider::setLowerValue(int lower)
{
    move_handle(LowerHandle, lower);
    // This commits even during a drag with tracking off; when move_handle has already committed,
    // this call finds nothing changed and emits nothing.
    commit_values();
}

void SpanSlider::setUpperValue(int upper)
{
    move_handle(UpperHandle, upper);
    commit_values();
}

void SpanSlider::setSpan(int lower, int upper)
{
    // Either order is accepted: on a range of 0..10, setSpan(8, 3) gives 3..8 and setSpan(-4, 20)
    // gives 0..10.
    lower = std::clamp(lower, minimum(), maximum());
    upper = std::clamp(upper, minimum(), maximum());
    if (lower > upper)
        std::swap(lower, upper);
    const bool lowerMoved = lower != lowerPos;
    const bool upperMoved = upper != upperPos;
    lowerPos = lower;
    upperPos = upper;
    if (lowerMoved)
        emit lowerPositionChanged(lowerPos);
    if (upperMoved)
        emit upperPositionChanged(upperPos);
    update();
    commit_values();
}

// The position setters commit only when values_follow_positions allows it, in the same way as a
// drag.
void SpanSlider::setLowerPosition(int lower) { move_handle(LowerHandle, lower); }

void SpanSlider::setUpperPosition(int upper) { move_handle(UpperHandle, upper); }

// ---- Geometry ----

void SpanSlider::init_style_option(QStyleOptionSlider* option, int position) const
{
    option->initFrom(this);
    // The option describes a single handle at `position` with no sub-controls chosen; each caller
    // then picks the part it needs.
    option->subControls = QStyle::SC_None;
    option->activeSubControls = QStyle::SC_None;
    option->orientation = orientation();
    option->minimum = minimum();
    option->maximum = maximum();
    option->tickPosition = tickPosition();
    option->tickInterval = tickInterval();
    if (orientation() == Qt::Horizontal) {
        // A horizontal slider is reversed when exactly one of inverted appearance and
        // right-to-left layout holds. A vertical one is reversed unless inverted, so by default
        // its minimum is at the bottom.
        option->upsideDown = invertedAppearance() != (layoutDirection() == Qt::RightToLeft);
        option->state |= QStyle::State_Horizontal;
    } else {
        option->upsideDown = !invertedAppearance();
    }
    option->direction = Qt::LeftToRight; // the upsideDown flag already says which way
    option->sliderPosition = position;
    option->sliderValue = position;
    option->singleStep = singleStep();
    option->pageStep = pageStep();
}

QRect SpanSlider::handle_rect(int position) const
{
    QStyleOptionSlider option;
    init_style_option(&option, position);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

int SpanSlider::pixel_to_value(const QPoint& point) const
{
    QStyleOptionSlider option;
    // The handle's length is measured at lowerPos and then used for either handle.
    init_style_option(&option, lowerPos);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    int length, first, last;
    if (orientation() == Qt::Horizontal) {
        length = handle.width();
        first = groove.x();
        // The handle's leading edge runs from `first` to `last`. For example, a groove at x 0..149
        // with an 11-pixel handle gives 0..139.
        last = groove.right() - length + 1;
    } else {
        length = handle.height();
        first = groove.y();
        last = groove.bottom() - length + 1;
    }
    // A point before the groove maps to minimum() and a point past `last` maps to maximum().
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pick(point) - first, last - first, option.upsideDown);
}

// ---- Painting ----

void SpanSlider::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);

    QStyleOptionSlider option;
    init_style_option(&option, lowerPos);
    // Only the groove and the tick marks are drawn here; the handles are drawn below with options
    // of their own.
    option.subControls = QStyle::SC_SliderGroove;
    if (tickPosition() != NoTicks)
        option.subControls |= QStyle::SC_SliderTickmarks;
    painter.drawComplexControl(QStyle::CC_Slider, option);

    // The selected interval: a band in the highlight colour along the groove,
    // from the middle of one handle to the middle of the other.
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QPoint lowerCentre = handle_rect(lowerPos).center();
    const QPoint upperCentre = handle_rect(upperPos).center();
    QRect band;
    if (orientation() == Qt::Horizontal) {
        const int left = std::min(lowerCentre.x(), upperCentre.x());
        const int right = std::max(lowerCentre.x(), upperCentre.x());
        // The band is 5 pixels thick, from two pixels above the groove's centre line to two pixels
        // below it.
        band = QRect(left, groove.center().y() - 2, right - left + 1, 5);
    } else {
        const int top = std::min(lowerCentre.y(), upperCentre.y());
        const int bottom = std::max(lowerCentre.y(), upperCentre.y());
        band = QRect(groove.center().x() - 2, top, 5, bottom - top + 1);
    }
    painter.fillRect(band, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight));

    // The handle pressed last is drawn on top, so it can be grabbed where they overlap.
    const Handle order[2] = {lastPressed == LowerHandle ? UpperHandle : LowerHandle, lastPressed};
    // The second entry is drawn last, on top. With lastPressed Upper the order is {Lower, Upper};
    // with Lower it is {Upper, Lower}.
    for (Handle handle : order) {
        QStyleOptionSlider handleOption;
        init_style_option(&handleOption, handle == LowerHandle ? lowerPos : upperPos);
        handleOption.subControls = QStyle::SC_SliderHandle;
        // Only the handle being dragged is drawn pressed in (sunken); an undecided press draws
        // neither handle that way.
        if (pressed == handle) {
            handleOption.activeSubControls = QStyle::SC_SliderHandle;
            handleOption.state |= QStyle::State_Sunken;
        }
        painter.drawComplexControl(QStyle::CC_Slider, handleOption);
    }
}

// ---- Mouse and keyboard ----

void SpanSlider::mousePressEvent(QMouseEvent* event)
{
    // With an empty range, or any button other than the left, the event is ignored so that the
    // parent can receive it.
    if (minimum() == maximum() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint point = event->position().toPoint();
    const QRect lowerRect = handle_rect(lowerPos);
    const QRect upperRect = handle_rect(upperPos);
    const bool onLower = lowerRect.contains(point);
    const bool onUpper = upperRect.contains(point);
    pressPixel = pick(point);

    if (onLower && onUpper) {
        // Prefer the handle drawn on top unless both sit on the same spot.
        if (lowerPos == upperPos) {
            handleUndecided = true;
            // Both handles share one rectangle here, so the offset is taken from the lower one.
            grabOffset = pick(point) - pick(lowerRect.topLeft());
        } else {
            // With overlapping handles at different positions, the one drawn on top, lastPressed,
            // is grabbed.
            pressed = lastPressed;
            grabOffset = pick(point) - pick((pressed == LowerHandle ? lowerRect : upperRect).topLeft());
        }
    } else if (onLower || onUpper) {
        pressed = onLower ? LowerHandle : UpperHandle;
        // The offset keeps the same point of the handle under the cursor while it is dragged.
        grabOffset = pick(point) - pick((onLower ? lowerRect : upperRect).topLeft());
    } else {
        // A click on the groove steps the nearer handle one page toward the click.
        const int handleLength = orientation() == Qt::Horizontal ? lowerRect.width() : lowerRect.height();
        // Shifting back by half a handle turns the click into the value of a handle centred on it.
        const QPoint centred = orientation() == Qt::Horizontal ? point - QPoint(handleLength / 2, 0)
                                                               : point - QPoint(0, handleLength / 2);
        const int value = pixel_to_value(centred);
        Handle nearer;
        // Example: lower 20, upper 60, page step 10. A click at value 50 is nearer the upper
        // handle, which moves to 50; a click at 55 also moves it to 50. When the click is equally
        // far from both, the lower handle moves.
        if (value < lowerPos)
            nearer = LowerHandle;
        else if (value > upperPos)
            nearer = UpperHandle;
        else
            nearer = std::abs(value - lowerPos) <= std::abs(value - upperPos) ? LowerHandle : UpperHandle;
        const int from = nearer == LowerHandle ? lowerPos : upperPos;
        const int step = value < from ? -pageStep() : pageStep();
        lastPressed = nearer;
        // A click exactly at the nearer handle's value leaves that handle where it is.
        move_handle(nearer, value == from ? from : from + step);
        // A groove click is not a drag, so its values are committed at once, whatever the tracking
        // setting.
        commit_values();
        return;
    }
    if (pressed != NoHandle)
        lastPressed = pressed;
    update();
}

void SpanSlider::mouseMoveEvent(QMouseEvent* event)
{
    // Moves are handled only after a press on a handle; others, such as after a groove click, are
    // ignored.
    if (pressed == NoHandle && !handleUndecided) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint point = event->position().toPoint();
    const QPoint leadingEdge = orientation() == Qt::Horizontal ? point - QPoint(grabOffset, 0)
                                                               : point - QPoint(0, grabOffset);
    const int value = pixel_to_value(leadingEdge);
    // The shared spot is resolved by the first move that changes the value: a greater value takes
    // the upper handle, a smaller one the lower handle.
    if (handleUndecided) {
        if (value == lowerPos)
            return;
        pressed = value > lowerPos ? UpperHandle : LowerHandle;
        lastPressed = pressed;
        handleUndecided = false;
    }
    move_handle(pressed, value);
}

void SpanSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressed == NoHandle && !handleUndecided) {
        event->ignore();
        return;
    }
    event->accept();
    // Clearing the press first lets any values a drag held back be committed now.
    pressed = NoHandle;
    handleUndecided = false;
    commit_values();
    update();
}

void SpanSlider::keyPressEvent(QKeyEvent* event)
{
    // Keys move the handle pressed last, which is the lower one until a handle is pressed.
    const int from = lastPressed == UpperHandle ? upperPos : lowerPos;
    int to = from;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        to = from - singleStep();
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        to = from + singleStep();
        break;
    case Qt::Key_PageDown:
        to = from - pageStep();
        break;
    case Qt::Key_PageUp:
        to = from + pageStep();
        break;
    case Qt::Key_Home:
        to = minimum();
        break;
    case Qt::Key_End:
        to = maximum();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
    // move_handle clamps and pushes. With lower 20, upper 60 and maximum 100, End on the lower
    // handle gives 100..100.
    move_handle(lastPressed == UpperHandle ? UpperHandle : LowerHandle, to);
    commit_values();
}
