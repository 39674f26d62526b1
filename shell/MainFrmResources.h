#pragma once

// The main frame's menu and accelerator table, resource 127.
void RegisterMainFrameResources();
