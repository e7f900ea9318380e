#include "widgets/Accessibility.h"

#include "widgets/SwitchButton.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QEvent>

namespace {

class PageTab : public QAccessibleWidget {
public:
    explicit PageTab(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->isChecked();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            button()->click();
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

class SwitchCheckBox : public QAccessibleWidget {
public:
    explicit SwitchCheckBox(SwitchButton* control) : QAccessibleWidget(control, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = control()->isChecked();
        return state;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        if (name == toggleAction() || name == pressAction())
            control()->toggle();
    }

private:
    SwitchButton* control() const { return static_cast<SwitchButton*>(widget()); }
};

QAccessibleInterface* describe(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* control = qobject_cast<SwitchButton*>(object);
        control && className == QLatin1String("SwitchButton"))
        return new SwitchCheckBox(control);
    if (className == QLatin1String("Pivot"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
    // Qt's own description of a push button would be asked first for a class name it knows, so
    // the tab buttons carry a class name of their own.
    if (auto* button = qobject_cast<QAbstractButton*>(object);
        button && className == QLatin1String("PivotItem"))
        return new PageTab(button);
    return nullptr;
}

class ToolTipNamer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTipChange) {
            auto* widget = static_cast<QWidget*>(watched);
            widget->setAccessibleName(widget->toolTip());
        }
        return false;
    }
};

} // namespace

void install_accessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(describe);
        return true;
    }();
    (void)installed;
}

void name_by_tool_tip(QWidget* button) {
    if (!button->toolTip().isEmpty())
        button->setAccessibleName(button->toolTip());
    button->installEventFilter(new ToolTipNamer(button));
}
