#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// Card with a header row (title and whatever callers add) above a separator and a body.
// Callers set margins and fill both layouts.
class HeaderCard : public QFrame {
    Q_OBJECT
public:
    explicit HeaderCard(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;

    QLabel* headerLabel() const { return headerLabel_; }
    QWidget* headerView() const { return headerView_; }
    QHBoxLayout* headerLayout() const { return headerLayout_; }
    QWidget* bodyView() const { return bodyView_; }
    QVBoxLayout* bodyLayout() const { return bodyLayout_; }

    // Hides or shows the header row together with its separator.
    void setHeaderVisible(bool visible);
    bool isHeaderVisible() const;

    void setBorderRadius(int radius);
    int borderRadius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* headerView_;
    QLabel* headerLabel_;
    QHBoxLayout* headerLayout_;
    QFrame* separator_;
    QWidget* bodyView_;
    QVBoxLayout* bodyLayout_;
    int radius_ = 8;
};
