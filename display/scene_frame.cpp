// Placeholder: implemented by its own change.
