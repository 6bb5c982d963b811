/*
 * Checks that an error at one span renders to eight trees.
 */
#include <gtest/gtest.h>
#include "diagnostics/error.h"
TEST(Smoke, RendersEightTrees) { EXPECT_EQ(vantor::MacroError::at(vantor::Span{3}, "x").render().size(), 8u); }
