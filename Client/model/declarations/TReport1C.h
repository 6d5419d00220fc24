protected:
/* Class-specific part of creation, kept protected so outside callers cannot repeat it. */
void completeCreate() override;
