#pragma once
// The workspace the main window works in, derived from the grid and the panel mode, and the
// photos the workspace actions act on. Plain functions on the window's model.
#include <QUrl>

#include <cstddef>
#include <vector>

#include "model/model_types.h"

namespace k58 {

class ModelState;

// The library while the grid is on, else the last other workspace chosen.
Workspace workspaceOf(const ModelState& model);
// Every call does the whole choice, also for the workspace already shown: the library turns
// the grid on over the panel mode; any other turns the grid off and becomes the panel mode.
// The model's own observers start what a workspace needs (the camera browser and the live
// check for Shoot, the Lab for Looks).
void setWorkspace(ModelState& model, Workspace workspace);
// The photos the output and photo actions act on: the selection in strip order when it
// holds two or more, else every photo of the strip.
std::vector<QUrl> actionTargets(const ModelState& model);
// How many they are, without a walk over a long strip's photos.
std::size_t actionTargetCount(const ModelState& model);

}  // namespace k58
