#pragma once
// The gradient caption strip drawn along the top of every window: the window
// title in bold on a gradient from black to navy (white text) while the window
// is active, from black to red (silver text) while it is not, in 64 colour
// steps.
#include <QColor>
#include <QPointer>
#include <QWidget>

class TMarsCaption : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int colorSteps READ colorSteps WRITE setColorSteps)
public:
    explicit TMarsCaption(QWidget *parent = nullptr);
    ~TMarsCaption() override;
    int colorSteps() const { return m_steps; }
    void setColorSteps(int steps);
    // Whether the strip is drawn in its active colours.
    bool shownActive() const;
    QColor startColor(bool active) const;
    QColor endColor(bool active) const;
    QColor textColor(bool active) const;
    // Colour of band `step` (0 .. colorSteps()-1), from the start colour in
    // the first band to the end colour in the last.
    QColor bandColor(bool active, int step) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void watchWindow();
    QFont captionFont() const;
    int m_steps = 64;
    QPointer<QWidget> m_watched;
};
