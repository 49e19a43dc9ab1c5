#pragma once
// Whether a widget is whole where its window shows it, as the person at the screen sees it: inside the window and,
// below a scroll area, inside that area's view. `seen_whole` takes the view as it stands; `seen_whole_by_scrolling`
// first scrolls it towards the widget along each scroll bar that is shown, as far as that bar goes, and leaves
// an axis without a shown bar as it stands: a view that a program scrolled while showing no bar hides what no one
// can scroll back to. A widget not seen whole is said with where it lies and what of it the window shows.

#include <QWidget>
#include <gtest/gtest.h>

namespace velmora::testing {

::testing::AssertionResult seen_whole(const QWidget& window, const QWidget& widget);
::testing::AssertionResult seen_whole_by_scrolling(const QWidget& window, const QWidget& widget);

} // namespace velmora::testing
