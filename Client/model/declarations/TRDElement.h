protected:
/* Overrides the virtual creation step, which only the class hierarchy may call. */
void completeCreate() override;
