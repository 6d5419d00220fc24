protected:
void completeCreate() override;
