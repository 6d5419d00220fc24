protected:
/* Extends the inherited creation step; being protected, outside code cannot call it. */
void completeCreate() override;
