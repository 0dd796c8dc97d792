#pragma once
// A slider with two handles that select an interval [lower, upper] of its range,
// used for the noise level and scratch count intervals of the generation windows.
//
// Like QSlider it distinguishes the position of a handle (where it is drawn) from
// its value (what the program reads): with tracking on, or when a position is set
// by the program, the value follows the position at once; with tracking off a
// dragged handle commits its value when it is released.
//
// The handles never cross: moving one past the other pushes the other along, so
// setting lower 2 and then upper 5 on a slider that shows 0..0 gives 2..5, and the
// interval is always lower <= upper. Where both handles sit on one spot, the first
// drag direction decides which one moves (right or up: the upper one).

#include <QSlider>

class QStyleOptionSlider;

class SpanSlider : public QSlider {
    Q_OBJECT
    Q_PROPERTY(int lowerValue READ lowerValue WRITE setLowerValue)
    Q_PROPERTY(int upperValue READ upperValue WRITE setUpperValue)
    Q_PROPERTY(int lowerPosition READ lowerPosition WRITE setLowerPosition)
    Q_PROPERTY(int upperPosition READ upperPosition WRITE setUpperPosition)

public:
    explicit SpanSlider(QWidget* parent = nullptr);
    explicit SpanSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    int lowerValue() const { return lowerVal; }
    int upperValue() const { return upperVal; }
    int lowerPosition() const { return lowerPos; }
    int upperPosition() const { return upperPos; }

    // Which handle a keyboard step moves: the one pressed last (lower at first).
    enum Handle { NoHandle, LowerHandle, UpperHandle };
    Handle lastPressedHandle() const { return lastPressed; }
    // Where a handle is drawn, in widget coordinates.
    QRect handleRect(Handle handle) const { return handle_rect(handle == UpperHandle ? upperPos : lowerPos); }

public slots:
    void setLowerValue(int lower);
    void setUpperValue(int upper);
    void setSpan(int lower, int upper);
    void setLowerPosition(int lower);
    void setUpperPosition(int upper);

signals:
    void spanChanged(int lower, int upper);
    void lowerValueChanged(int lower);
    void upperValueChanged(int upper);
    void lowerPositionChanged(int lower);
    void upperPositionChanged(int upper);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void initialise();
    void keep_in_range();
    // Moves one handle to a position, pushing the other one when they would cross.
    void move_handle(Handle handle, int position);
    // Makes the values equal to the positions and announces what changed.
    void commit_values();
    bool values_follow_positions() const;

    void init_style_option(QStyleOptionSlider* option, int position) const;
    QRect handle_rect(int position) const;
    int pixel_to_value(const QPoint& point) const;
    int pick(const QPoint& point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }

    int lowerVal = 0;
    int upperVal = 0;
    int lowerPos = 0;
    int upperPos = 0;

    Handle pressed = NoHandle;
    Handle lastPressed = LowerHandle;
    bool handleUndecided = false; // both handles under the press: wait for the first move
    int pressPixel = 0;           // where the press was, along the groove
    int grabOffset = 0;           // from the press point to the handle's leading edge
};
