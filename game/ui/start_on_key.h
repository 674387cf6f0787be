#pragma once
// Stands in for the main menu until it is built: Return or Space loads the first world.

#include "runtime/core/component.h"

class StartOnKey : public rt::Component {
public:
    int sceneBuildIndex = 1;

    void update() override;

private:
    bool _loading = false;
};
