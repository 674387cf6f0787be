/*
 * Registers the fixture's two test components under the names TestJournal and TestTap.
 */
#include "ui_fixture.h"

RT_COMPONENT_NAMED(uitest::Journal, "TestJournal") {}
RT_COMPONENT_NAMED(uitest::Tap, "TestTap") {}
