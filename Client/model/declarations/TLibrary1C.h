private:
std::shared_ptr<osys::Variable> checked_;
