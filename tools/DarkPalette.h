/*
 * Builds a fixed dark palette and returns it by value; applying it is left to the caller. Colours
 * are first set for every state at once, then a few are replaced for disabled widgets.
 */
#pragma once

// The screenshot tools' stand-in for a dark desktop theme.

#include <QColor>
#include <QPalette>

// A dark desktop theme, as a person may have chosen one.
inline QPalette DarkPalette() {
    QPalette p;
    const QColor text(230, 230, 230), dim(122, 122, 122);
    // Without a colour group, setColor writes the active, inactive and disabled groups alike.
    p.setColor(QPalette::Window, QColor(43, 45, 48));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(30, 31, 34));
    p.setColor(QPalette::AlternateBase, QColor(38, 40, 43));
    p.setColor(QPalette::ToolTipBase, QColor(60, 63, 65));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(138, 138, 138));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(58, 61, 65));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 85, 85));
    p.setColor(QPalette::Light, QColor(85, 89, 94));
    p.setColor(QPalette::Midlight, QColor(72, 75, 80));
    p.setColor(QPalette::Mid, QColor(46, 48, 51));
    p.setColor(QPalette::Dark, QColor(32, 33, 36));
    p.setColor(QPalette::Shadow, QColor(17, 18, 20));
    p.setColor(QPalette::Highlight, QColor(47, 101, 202));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(110, 168, 255));
    p.setColor(QPalette::LinkVisited, QColor(180, 142, 173));
    // Must follow the general colours above, which would otherwise overwrite the disabled group
    // and show disabled text as bright as the rest.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    // The same grey as Midlight, so a selection in a disabled widget loses its blue.
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(72, 75, 80));
    return p;
}
