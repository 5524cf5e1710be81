#pragma once

// Installs the factory by which every landscape made from now on makes the path planning's
// caches (OperCache, LockCache, SuppressCache). The world installs it once when it is made.
void InstallLandscapeAICaches();
