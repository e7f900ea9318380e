// What screen readers see of the widget set's own controls, which paint themselves and would
// otherwise pass for plain buttons and empty panels.
#pragma once

class QWidget;

// Registers the accessible descriptions once per process: a Pivot is a page-tab list whose tabs
// (class PivotItem) are page tabs, pressing one switches the page; a SwitchButton is a check box. Widgets
// call it when they are built.
void install_accessibility();

// An icon-only button is named by its tool tip, now and whenever the tool tip changes.
void name_by_tool_tip(QWidget* button);
