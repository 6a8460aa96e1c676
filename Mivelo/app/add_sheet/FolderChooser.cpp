#include "app/FolderChooser.h"

FolderChooser::~FolderChooser() = default;
