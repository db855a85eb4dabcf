/*
 * Defines the shared characters, zeroed at start and so not usable.
 */
#include "model/model_instance.h"

ModelInstance characterInstances[3]{};
